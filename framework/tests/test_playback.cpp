// The playback elements under seeks: the outputs that no stream feeds end
// their sinks again after every flushing seek.
#include "crv-test-env.h"
#include <corvane/crvtestmedia.h>
#include <glib/gstdio.h>

#include <atomic>
#include <string>

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment (
    new crv_test::PluginEnv (CRV_BUILTIN_PLUGIN_DIR, nullptr, {{"CRV_DEBUG_DUMP_DOT_DIR", nullptr}}));

constexpr CrvClockTime kWait = 5 * CRV_SECOND;
constexpr gint64 kSeeksDeadline = 60 * G_TIME_SPAN_SECOND;

struct Seeks {
  CrvElement *player;
  int count;
  std::atomic<bool> done { false };
};

gpointer
seek_again_and_again (gpointer data)
{
  auto *seeks = static_cast<Seeks *> (data);
  for (int i = 0; i < seeks->count; i++)
    crv_element_seek_simple (seeks->player, CRV_FORMAT_TIME, CRV_SEEK_FLAG_FLUSH, (i % 50) * 100 * CRV_MSECOND);
  seeks->done = true;
  return nullptr;
}

// An audio-only item leaves the video and text outputs without a stream:
// each flushing seek ends their paused sinks from a task of their own, and
// the end of one seek must never block the next one. The seeks run on a
// thread of their own so that a deadlock fails the test instead of hanging it.
TEST (Playback, FlushingSeeksInQuickSuccessionWhilePausedAllReturn)
{
  gchar *dir = g_dir_make_tmp ("crv-playback-XXXXXX", nullptr);
  std::string path = std::string (dir) + "/audio.ctm";
  std::string text = std::string (CRV_TEST_MEDIA_HEADER "\n")
      + "container, caps=\"application/x-crv-test-media\", duration=(guint64)60000000000\n"
        "stream, id=a0, caps=\"audio/x-raw\"\n";
  ASSERT_TRUE (g_file_set_contents (path.c_str (), text.c_str (), -1, nullptr));
  gchar *uri = g_filename_to_uri (path.c_str (), nullptr, nullptr);

  for (const char *factory : { "playbin3", "playbin" }) {
    SCOPED_TRACE (factory);
    auto *player = static_cast<CrvElement *> (crv_object_ref_sink (crv_element_factory_make (factory, nullptr)));
    ASSERT_NE (player, nullptr);
    g_object_set (player, "uri", uri, "audio-sink", crv_element_factory_make ("fakeaudiosink", nullptr),
        "video-sink", crv_element_factory_make ("fakevideosink", nullptr), nullptr);
    crv_element_set_state (player, CRV_STATE_PAUSED);
    ASSERT_EQ (crv_element_get_state (player, nullptr, nullptr, kWait), CRV_STATE_CHANGE_SUCCESS);

    Seeks seeks { player, 1000 };
    GThread *thread = g_thread_new ("seeks", seek_again_and_again, &seeks);
    gint64 deadline = g_get_monotonic_time () + kSeeksDeadline;
    while (!seeks.done && g_get_monotonic_time () < deadline)
      g_usleep (10 * G_TIME_SPAN_MILLISECOND);
    if (!seeks.done) {
      ADD_FAILURE () << "a flushing seek never returned";
      std::_Exit (1);  // the seeking thread is stuck for good
    }
    g_thread_join (thread);
    EXPECT_EQ (crv_element_get_state (player, nullptr, nullptr, kWait), CRV_STATE_CHANGE_SUCCESS);
    crv_element_set_state (player, CRV_STATE_NULL);
    crv_object_unref (player);
  }

  g_free (uri);
  g_unlink (path.c_str ());
  g_rmdir (dir);
  g_free (dir);
}

}  // namespace
