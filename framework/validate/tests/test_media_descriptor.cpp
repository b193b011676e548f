// Media descriptions: the stored text reads back to the same text, and
// texts that describe nothing are refused with a reason.
#include <corvane/validate/validate.h>
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <string>

namespace {

// Two sample descriptions, one with every kind of element used here and one with a bare stream,
// are parsed and serialised again, and the result must match byte for byte. The helper round_trip
// turns both outcomes into one string, so the tests of good and of refused texts share it. The
// escaped quotes, ampersands and angle brackets in this sample check that escaping is undone on
// reading and restored on writing. A last test goes through a real file to reach the size limit.
const char *const full_description =
    "<file uri=\"file:///m&amp;m.mp4\" duration=\"1000000000\" seekable=\"true\" frame-detection=\"true\">\n"
    "  <container caps=\"video/quicktime, variant=(string)iso\"/>\n"
    "  <tags content=\"taglist, title=(string)&quot;A &lt;title&gt;&quot;\"/>\n"
    "  <stream id=\"video_0\" caps=\"video/x-h264, width=(int)320\">\n"
    "    <tags content=\"taglist, language-code=(string)en\"/>\n"
    "    <frame pts=\"0\" dts=\"0\" duration=\"100\" offset=\"0\" is-keyframe=\"true\" size=\"16\" checksum=\"ab\"/>\n"
    "    <frame pts=\"100\" dts=\"100\" duration=\"100\" offset=\"1\" is-keyframe=\"false\" size=\"16\" checksum=\"cd\"/>\n"
    "  </stream>\n"
    "  <stream id=\"audio_0\" caps=\"audio/mpeg\">\n"
    "  </stream>\n"
    "</file>\n";

// The duration is 2^64 - 1, the largest unsigned 64-bit value, so it would not survive a signed or
// narrower number on the way. Container, tags and frames are left out to show that they are
// optional.
const char *const lone_stream =
    "<file uri=\"file:///a.mp3\" duration=\"18446744073709551615\" seekable=\"false\" frame-detection=\"false\">\n"
    "  <stream id=\"stream\" caps=\"audio/mpeg\">\n"
    "  </stream>\n"
    "</file>\n";

// Returns the serialised text, or the parser's message behind "error: " when the text is refused.
std::string round_trip (const char *xml)
{
  GError *error = nullptr;
  CrvValidateMediaDescriptorParser *parser = crv_validate_media_descriptor_parser_new_from_xml (nullptr, xml, &error);
  if (parser == nullptr) {
    // Relies on the parser setting an error whenever it returns null; a refusal without a reason
    // would crash here.
    std::string message = std::string ("error: ") + error->message;
    g_error_free (error);
    return message;
  }
  gchar *text = crv_validate_media_descriptor_serialize (CRV_VALIDATE_MEDIA_DESCRIPTOR (parser));
  // Copied into the string before the serialised buffer is freed.
  std::string result = text;
  g_free (text);
  g_object_unref (parser);
  return result;
}

TEST (MediaDescriptor, StoredTextReadsBackTheSame)
{
  for (const char *xml : { full_description, lone_stream })
    EXPECT_EQ (round_trip (xml), xml);
}

TEST (MediaDescriptor, FrameInfoFollowsTheFlag)
{
  // The first sample has the flag set and two frames, the second has it cleared and none.
  for (auto [xml, frames] : { std::pair { full_description, true }, std::pair { lone_stream, false } }) {
    CrvValidateMediaDescriptorParser *parser = crv_validate_media_descriptor_parser_new_from_xml (nullptr, xml, nullptr);
    ASSERT_NE (parser, nullptr);
    EXPECT_EQ (crv_validate_media_descriptor_has_frame_info (CRV_VALIDATE_MEDIA_DESCRIPTOR (parser)), frames);
    g_object_unref (parser);
  }
}

TEST (MediaDescriptor, TextsThatDescribeNothingAreRefused)
{
  // The cases include a wrong root element, a missing uri, a duration of -1, "yes" where true or
  // false is expected, a stream without id, a frame outside a stream, a pts that is no number,
  // elements left open and a second root.
  const char *const bad[] = {
    "",
    "not xml",
    "<other/>",
    "<file duration=\"1\" seekable=\"true\" frame-detection=\"false\"/>",
    "<file uri=\"u\" duration=\"-1\" seekable=\"true\" frame-detection=\"false\"/>",
    "<file uri=\"u\" duration=\"1\" seekable=\"yes\" frame-detection=\"false\"/>",
    "<file uri=\"u\" duration=\"1\" seekable=\"true\" frame-detection=\"false\"><stream caps=\"a\"/></file>",
    "<file uri=\"u\" duration=\"1\" seekable=\"true\" frame-detection=\"false\"><frame/></file>",
    "<file uri=\"u\" duration=\"1\" seekable=\"true\" frame-detection=\"true\"><stream id=\"s\" caps=\"a\">"
    "<frame pts=\"x\" dts=\"0\" duration=\"0\" offset=\"0\" is-keyframe=\"true\" size=\"1\" checksum=\"\"/></stream></file>",
    "<file uri=\"u\" duration=\"1\" seekable=\"true\" frame-detection=\"false\"><stream id=\"s\" caps=\"a\">",
    "<file uri=\"u\" duration=\"1\" seekable=\"true\" frame-detection=\"false\"/><file uri=\"u\" duration=\"1\" "
    "seekable=\"true\" frame-detection=\"false\"/>",
  };
  // Searching backwards from position 0 can only match at the very start, so 0 means that the
  // result begins with "error: ". The streamed text shows which case failed.
  for (const char *xml : bad)
    EXPECT_EQ (round_trip (xml).rfind ("error: ", 0), 0u) << xml;
}

TEST (MediaDescriptor, OversizedFilesAreNotRead)
{
  gchar *dir = g_dir_make_tmp ("crv-media-descriptor-XXXXXX", nullptr);
  gchar *path = g_build_filename (dir, "big.xml", nullptr);
  FILE *file = fopen (path, "w");
  ASSERT_NE (file, nullptr);
  // Seeking to the limit and writing one byte there gives a file of limit + 1 bytes, the smallest
  // that is too large, without writing out the rest.
  ASSERT_EQ (fseek (file, CRV_VALIDATE_MEDIA_DESCRIPTOR_MAX_SIZE, SEEK_SET), 0);
  fputc (' ', file);
  // Closing flushes the byte; before that the file could still look empty to the parser.
  fclose (file);
  GError *error = nullptr;
  EXPECT_EQ (crv_validate_media_descriptor_parser_new (nullptr, path, &error), nullptr);
  ASSERT_NE (error, nullptr);
  // The gap before the byte is no XML either, so the message is what proves that the size was the
  // reason.
  EXPECT_NE (std::string (error->message).find ("larger than"), std::string::npos);
  g_error_free (error);
  // The file goes first, as g_rmdir removes only an empty folder.
  g_unlink (path);
  g_rmdir (dir);
  g_free (path);
  g_free (dir);
}

} // namespace
