// The playback elements under seeks and after a failed preroll: the outputs
// that no stream feeds end their sinks, and nothing waits on those for ever.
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
constexpr gint64 kRequestDeadline = 10 * G_TIME_SPAN_SECOND;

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

struct Request {
  CrvElement *player;
  std::atomic<bool> done { false };
};

gpointer
ask_for_playing (gpointer data)
{
  auto *request = static_cast<Request *> (data);
  crv_element_set_state (request->player, CRV_STATE_PLAYING);
  request->done = true;
  return nullptr;
}

// The item errors before its audio prerolls, so the player stays in READY
// while the video and text outputs, which no stream feeds, have their ends
// waiting in their prerolling sinks. Asking for PLAYING then builds the chain
// anew, and taking the old one down must release those sinks first. The
// request runs on a thread of its own so that a deadlock fails the test.
TEST (Playback, PlayingAfterAPrerollErrorReturns)
{
  gchar *dir = g_dir_make_tmp ("crv-playback-XXXXXX", nullptr);
  std::string path = std::string (dir) + "/error.ctm";
  std::string text = std::string (CRV_TEST_MEDIA_HEADER "\n")
      + "container, caps=\"application/x-crv-test-media\", duration=(guint64)60000000000\n"
        "stream, id=a0, caps=\"audio/x-raw\"\n"
        "event, time=(guint64)0, kind=error, message=Boom\n";
  ASSERT_TRUE (g_file_set_contents (path.c_str (), text.c_str (), -1, nullptr));
  gchar *uri = g_filename_to_uri (path.c_str (), nullptr, nullptr);

  for (const char *factory : { "playbin3", "playbin" }) {
    SCOPED_TRACE (factory);
    auto *player = static_cast<CrvElement *> (crv_object_ref_sink (crv_element_factory_make (factory, nullptr)));
    ASSERT_NE (player, nullptr);
    g_object_set (player, "uri", uri, "audio-sink", crv_element_factory_make ("fakeaudiosink", nullptr),
        "video-sink", crv_element_factory_make ("fakevideosink", nullptr), nullptr);
    CrvBus *bus = crv_element_get_bus (player);
    crv_element_set_state (player, CRV_STATE_PAUSED);
    CrvMessage *error = crv_bus_timed_pop_filtered (bus, kWait, CRV_MESSAGE_ERROR);
    ASSERT_NE (error, nullptr);
    crv_message_unref (error);

    Request request { player };
    GThread *thread = g_thread_new ("playing", ask_for_playing, &request);
    gint64 deadline = g_get_monotonic_time () + kRequestDeadline;
    while (!request.done && g_get_monotonic_time () < deadline)
      g_usleep (10 * G_TIME_SPAN_MILLISECOND);
    if (!request.done) {
      ADD_FAILURE () << "asking for PLAYING after the error never returned";
      std::_Exit (1);  // the requesting thread is stuck for good
    }
    g_thread_join (thread);
    crv_element_set_state (player, CRV_STATE_NULL);
    crv_object_unref (bus);
    crv_object_unref (player);
  }

  g_free (uri);
  g_unlink (path.c_str ());
  g_rmdir (dir);
  g_free (dir);
}

}  // namespace
