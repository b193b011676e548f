// The playback elements under seeks and after a failed preroll: the outputs
// that no stream feeds end their sinks, and nothing waits on those for ever.
#include "crv-test-env.h"
#include "crv-test-temp-dir.h"
#include <corvane/crvtestmedia.h>

#include <atomic>
#include <functional>
#include <string>

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment (
    new crv_test::PluginEnv (CRV_BUILTIN_PLUGIN_DIR, nullptr, {{"CRV_DEBUG_DUMP_DOT_DIR", nullptr}}));

constexpr CrvClockTime kWait = 5 * CRV_SECOND;
constexpr gint64 kSeeksDeadline = 60 * G_TIME_SPAN_SECOND;
constexpr gint64 kRequestDeadline = 10 * G_TIME_SPAN_SECOND;

// A test-media file with one minute of audio and the given extra lines.
struct AudioItem {
  explicit AudioItem (const char *extra_lines)
  {
    std::string path = std::string (dir.path) + "/item.ctm";
    std::string text = std::string (CRV_TEST_MEDIA_HEADER "\n")
        + "container, caps=\"application/x-crv-test-media\", duration=(guint64)60000000000\n"
          "stream, id=a0, caps=\"audio/x-raw\"\n"
        + extra_lines;
    g_file_set_contents (path.c_str (), text.c_str (), -1, nullptr);
    uri = g_filename_to_uri (path.c_str (), nullptr, nullptr);
  }
  ~AudioItem () { g_free (uri); }

  crv_test::TempDir dir { "crv-playback-XXXXXX" };
  gchar *uri;
};

CrvElement *
make_player (const char *factory, const char *uri)
{
  auto *player = static_cast<CrvElement *> (crv_object_ref_sink (crv_element_factory_make (factory, nullptr)));
  if (player)
    g_object_set (player, "uri", uri, "audio-sink", crv_element_factory_make ("fakeaudiosink", nullptr),
        "video-sink", crv_element_factory_make ("fakevideosink", nullptr), nullptr);
  return player;
}

struct Call {
  std::function<void ()> work;
  std::atomic<bool> done { false };
};

gpointer
run_call (gpointer data)
{
  auto *call = static_cast<Call *> (data);
  call->work ();
  call->done = true;
  return nullptr;
}

// Runs the work on a thread of its own, so that a deadlock in it fails the
// test instead of hanging it.
void
expect_returns (std::function<void ()> work, gint64 within, const char *what)
{
  Call call { std::move (work) };
  GThread *thread = g_thread_new ("call", run_call, &call);
  gint64 deadline = g_get_monotonic_time () + within;
  while (!call.done && g_get_monotonic_time () < deadline)
    g_usleep (10 * G_TIME_SPAN_MILLISECOND);
  if (!call.done) {
    ADD_FAILURE () << what << " never returned";
    std::_Exit (1);  // the calling thread is stuck for good
  }
  g_thread_join (thread);
}

// An audio-only item leaves the video and text outputs without a stream:
// each flushing seek ends their paused sinks from a task of their own, and
// the end of one seek must never block the next one.
TEST (Playback, FlushingSeeksInQuickSuccessionWhilePausedAllReturn)
{
  AudioItem item ("");
  for (const char *factory : { "playbin3", "playbin" }) {
    SCOPED_TRACE (factory);
    CrvElement *player = make_player (factory, item.uri);
    ASSERT_NE (player, nullptr);
    crv_element_set_state (player, CRV_STATE_PAUSED);
    ASSERT_EQ (crv_element_get_state (player, nullptr, nullptr, kWait), CRV_STATE_CHANGE_SUCCESS);

    expect_returns ([player] {
      for (int i = 0; i < 1000; i++)
        crv_element_seek_simple (player, CRV_FORMAT_TIME, CRV_SEEK_FLAG_FLUSH, (i % 50) * 100 * CRV_MSECOND);
    }, kSeeksDeadline, "a flushing seek");
    EXPECT_EQ (crv_element_get_state (player, nullptr, nullptr, kWait), CRV_STATE_CHANGE_SUCCESS);
    crv_element_set_state (player, CRV_STATE_NULL);
    crv_object_unref (player);
  }
}

// The item errors before its audio prerolls, so the player stays in READY
// while the video and text outputs, which no stream feeds, have their ends
// waiting in their prerolling sinks. Asking for PLAYING then builds the chain
// anew, and taking the old one down must release those sinks first.
TEST (Playback, PlayingAfterAPrerollErrorReturns)
{
  AudioItem item ("event, time=(guint64)0, kind=error, message=Boom\n");
  for (const char *factory : { "playbin3", "playbin" }) {
    SCOPED_TRACE (factory);
    CrvElement *player = make_player (factory, item.uri);
    ASSERT_NE (player, nullptr);
    CrvBus *bus = crv_element_get_bus (player);
    crv_element_set_state (player, CRV_STATE_PAUSED);
    CrvMessage *error = crv_bus_timed_pop_filtered (bus, kWait, CRV_MESSAGE_ERROR);
    ASSERT_NE (error, nullptr);
    crv_message_unref (error);

    expect_returns ([player] { crv_element_set_state (player, CRV_STATE_PLAYING); }, kRequestDeadline,
        "asking for PLAYING after the error");
    crv_element_set_state (player, CRV_STATE_NULL);
    crv_object_unref (bus);
    crv_object_unref (player);
  }
}

}  // namespace
