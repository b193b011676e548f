// Type finding through the typefind element: a file of each format gets
// its caps by "have-type"; a stream that matches nothing fails the change
// to PAUSED with "Could not determine type of stream.".
#include "crv-test-env.h"
#include <glib/gstdio.h>

#include <string>

namespace {

// Builds short byte strings in the shape of known formats, writes each to a temporary file and
// runs it through a small pipeline to see what typefind announces. The table of formats expects a
// successful change to PAUSED and an exact caps text, while the failure test expects an error
// message and no caps. Both go through find_type, which fills a Found whose caps text the test
// then owns. The last test runs no pipeline and only looks at the registered factories.
const auto *env = ::testing::AddGlobalTestEnvironment (
    new crv_test::PluginEnv (CRV_BUILTIN_PLUGIN_DIR, nullptr));

// Takes ints so that values above 0x7f need no cast at the call, and returns a std::string because
// it keeps embedded zero bytes.
std::string
bytes (std::initializer_list<int> values)
{
  std::string out;
  for (int v : values)
    out.push_back (static_cast<char> (v));
  return out;
}

// The most significant byte comes first: 640 is 0x280 and gives the bytes 0, 0, 2, 0x80.
std::string
be32 (guint32 v)
{
  return bytes ({ int (v >> 24), int ((v >> 16) & 0xff), int ((v >> 8) & 0xff), int (v & 0xff) });
}

std::string
png (guint32 width, guint32 height)
{
  // The chunk length of 13 counts the width and height, four bytes each, and the five bytes after
  // them. The four closing zeros take the place of the chunk's CRC.
  return bytes ({ 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' }) + be32 (13) + "IHDR" + be32 (width) + be32 (height)
      + bytes ({ 8, 6, 0, 0, 0 }) + std::string (4, '\0');
}

// Two MPEG-1 layer III frames, 128 kbit/s at 44100 Hz, stereo: 417 bytes each.
std::string
mp3 ()
{
  // The length follows from the bit rate: 144 * 128000 / 44100 is 417.9, cut to 417, which is the
  // 4 header bytes plus 413 zeros. The second header therefore starts exactly where the first one
  // says the next frame begins.
  std::string frame = bytes ({ 0xff, 0xfb, 0x90, 0x00 }) + std::string (413, '\0');
  return frame + frame;
}

std::string
ebml (const std::string &doctype)
{
  // The length of the doctype shares a byte with the set top bit, so "matroska" with 8 characters
  // gives 0x88 and "webm" gives 0x84. The name has to be short enough for the seven bits that are
  // left.
  return bytes ({ 0x1a, 0x45, 0xdf, 0xa3, 0x9f, 0x42, 0x86, 0x81, 0x01, 0x42, 0x82, 0x80 | int (doctype.size ()) })
      + doctype + std::string (16, '\0');
}

struct FormatCase {
  const char *name;
  std::string data;
  const char *caps;
};

class TypeFinding : public ::testing::TestWithParam<FormatCase> {};

// The caps text stays null when "have-type" is not emitted, which is what the failure test looks
// for.
struct Found {
  gchar *caps = nullptr;
  guint probability = 0;
};

// Runs filesrc ! typefind ! fakesink over the bytes up to PAUSED.
CrvStateChangeResult
find_type (const std::string &data, Found *found, std::string *error_text)
{
  gchar *dir = g_dir_make_tmp ("crv-typefind-XXXXXX", nullptr);
  gchar *path = g_build_filename (dir, "file", nullptr);
  g_file_set_contents (path, data.data (), (gssize) data.size (), nullptr);
  CrvElement *pipeline = crv_pipeline_new ("pipeline");
  CrvElement *src = crv_element_factory_make ("filesrc", "source");
  CrvElement *typefind = crv_element_factory_make ("typefind", "typefind");
  CrvElement *sink = crv_element_factory_make ("fakesink", "fakesink");
  crv_bin_add_many (CRV_BIN (pipeline), src, typefind, sink, NULL);
  EXPECT_TRUE (crv_element_link_many (src, typefind, sink, NULL));
  g_object_set (src, "location", path, NULL);
  // The unary plus turns the lambda into a plain function pointer that G_CALLBACK can cast. An
  // earlier text is freed first, so a repeated signal leaves the latest caps and leaks nothing.
  g_signal_connect (typefind, "have-type", G_CALLBACK (+[] (CrvElement *, guint probability, CrvCaps *caps, gpointer data) {
    auto *f = static_cast<Found *> (data);
    g_free (f->caps);
    f->caps = crv_caps_to_string (caps);
    f->probability = probability;
  }), found);
  crv_element_set_state (pipeline, CRV_STATE_PAUSED);
  // Waits without a time limit for the change to end, so the result is the final one and not a
  // report that the change is still going on.
  CrvStateChangeResult result = crv_element_get_state (pipeline, nullptr, nullptr, CRV_CLOCK_TIME_NONE);
  CrvBus *bus = crv_pipeline_get_bus (CRV_PIPELINE (pipeline));
  // With a timeout of zero this only picks up an error that is already on the bus. Without one,
  // error_text keeps what the caller put there.
  CrvMessage *error = crv_bus_poll (bus, CRV_MESSAGE_ERROR, 0);
  if (error) {
    GError *e = nullptr;
    crv_message_parse_error (error, &e, nullptr);
    *error_text = e->message;
    g_error_free (e);
    crv_message_unref (error);
  }
  crv_object_unref (bus);
  // The pipeline is stopped before its last reference goes and before the file that filesrc reads
  // is removed.
  crv_element_set_state (pipeline, CRV_STATE_NULL);
  crv_object_unref (pipeline);
  g_unlink (path);
  g_rmdir (dir);
  g_free (path);
  g_free (dir);
  return result;
}

TEST_P (TypeFinding, AnnouncesTheFormatsCaps)
{
  Found found;
  std::string error;
  // The error text is streamed after find_type has filled it, so a failing case shows what the
  // pipeline reported.
  EXPECT_EQ (find_type (GetParam ().data, &found, &error), CRV_STATE_CHANGE_SUCCESS) << error;
  EXPECT_STREQ (found.caps, GetParam ().caps);
  EXPECT_GT (found.probability, 0u);
  g_free (found.caps);
}

// The wav and avi rows share their first eight bytes, and matroska and webm differ only in the
// doctype and its length, so a finder has to look past the start to tell them apart. In the
// test-media rows the container line decides the caps when there is one, otherwise the stream line
// does.
INSTANTIATE_TEST_SUITE_P (Formats, TypeFinding, ::testing::Values (
    FormatCase { "wav", "RIFF" + std::string (4, '\0') + "WAVEfmt " + std::string (24, '\0'), "audio/x-wav" },
    FormatCase { "avi", "RIFF" + std::string (4, '\0') + "AVI LIST" + std::string (24, '\0'), "video/x-msvideo" },
    FormatCase { "png", png (640, 480), "image/png, width=(int)640, height=(int)480" },
    FormatCase { "jpeg", bytes ({ 0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0 }), "image/jpeg, parsed=(boolean)false" },
    FormatCase { "ogg", "OggS" + std::string (40, '\0'), "application/ogg" },
    FormatCase { "flac", "fLaC" + std::string (40, '\0'), "audio/x-flac" },
    FormatCase { "id3", "ID3" + bytes ({ 4, 0, 0, 0, 0, 0, 0 }) + std::string (32, '\0'), "application/x-id3" },
    FormatCase { "mp3", mp3 (), "audio/mpeg, mpegversion=(int)1, layer=(int)3, rate=(int)44100, channels=(int)2, parsed=(boolean)false" },
    FormatCase { "matroska", ebml ("matroska"), "video/x-matroska" },
    FormatCase { "webm", ebml ("webm"), "video/webm" },
    FormatCase { "mp4", be32 (24) + "ftypisom" + std::string (16, '\0'), "video/quicktime, variant=(string)iso" },
    FormatCase { "text", "Hello, world.\nA second line.\n", "text/plain" },
    FormatCase { "test-media", CRV_TEST_MEDIA_HEADER "\ncontainer, caps=\"video/x-matroska\"\nstream, caps=\"audio/x-raw\"\n",
                 "video/x-matroska" },
    FormatCase { "test-media stream", CRV_TEST_MEDIA_HEADER "\nstream, caps=\"audio/x-raw, rate=(int)8000\"\n",
                 "audio/x-raw, rate=(int)8000" }),
    [] (const ::testing::TestParamInfo<FormatCase> &info) {
      // Test names may hold only letters, digits and underscores, so "test-media stream" becomes
      // test_media_stream.
      std::string name = info.param.name;
      for (char &c : name)
        if (!g_ascii_isalnum (c))
          c = '_';
      return name;
    });

TEST (TypeFinding, NothingMatchingFailsThePreroll)
{
  // The second input is an empty file, which has to fail with the same message as bytes that fit
  // no format.
  for (const std::string &data : { bytes ({ 0, 1, 2, 3, 0xfe, 0xfd, 0 }) + std::string (64, '\x01'), std::string () }) {
    Found found;
    std::string error;
    EXPECT_EQ (find_type (data, &found, &error), CRV_STATE_CHANGE_FAILURE);
    EXPECT_EQ (error, "Could not determine type of stream.");
    EXPECT_EQ (found.caps, nullptr);
  }
}

TEST (TypeFinding, FactoriesAreRegisteredWithTheirExtensions)
{
  GList *factories = crv_type_find_factory_get_list ();
  // Checked after the loop, because a missing factory would otherwise let the test pass without a
  // single comparison.
  bool png_seen = false;
  for (GList *l = factories; l; l = l->next) {
    auto *factory = static_cast<CrvTypeFindFactory *> (l->data);
    if (g_str_equal (CRV_OBJECT_NAME (factory), "image/png")) {
      png_seen = true;
      const gchar *const *extensions = crv_type_find_factory_get_extensions (factory);
      ASSERT_NE (extensions, nullptr);
      EXPECT_STREQ (extensions[0], "png");
    }
  }
  crv_plugin_feature_list_free (factories);
  EXPECT_TRUE (png_seen);
}

} // namespace
