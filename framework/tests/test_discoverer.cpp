// The discoverer's contract: refused time-outs, and asynchronous results
// signalled on the main context of start, "finished" once a queue drains.
#include "crv-test-env.h"

#include <corvane/pbutils/pbutils.h>

#include <glib/gstdio.h>

#include <string>
#include <vector>

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment (new crv_test::PluginEnv (CRV_BUILTIN_PLUGIN_DIR, nullptr));

// What the two handlers saw, for the tests to read. discovered_at_finish begins at -1, so that
// "not finished" differs from "finished with nothing discovered", which would be 0.
struct Signals {
  GThread *thread = nullptr;
  bool foreign_thread = false;
  std::vector<std::pair<std::string, CrvDiscovererResult>> discovered;
  int finished = 0;
  int discovered_at_finish = -1;
};

// Copies the uri and the result out of the info, so nothing of it is used after the handler
// returns. The |= keeps foreign_thread true once a single call has come on another thread.
void
on_discovered (CrvDiscoverer *, CrvDiscovererInfo *info, GError *, gpointer data)
{
  auto *seen = static_cast<Signals *> (data);
  seen->foreign_thread |= g_thread_self () != seen->thread;
  seen->discovered.emplace_back (crv_discoverer_info_get_uri (info), crv_discoverer_info_get_result (info));
}

void
on_finished (CrvDiscoverer *, gpointer data)
{
  auto *seen = static_cast<Signals *> (data);
  seen->foreign_thread |= g_thread_self () != seen->thread;
  seen->finished++;
  // The size is noted at this moment, so a result signalled after "finished" would show as a
  // smaller number: 1 instead of 2 in the test with two files.
  seen->discovered_at_finish = static_cast<int> (seen->discovered.size ());
}

class AsyncDiscovery : public ::testing::Test {
 protected:
  void SetUp () override
  {
    folder_ = g_dir_make_tmp ("crv-discoverer-XXXXXX", nullptr);
    context_ = g_main_context_new ();
    // The private context is made the thread's default before the tests call crv_discoverer_start,
    // so that start finds it. Signals dispatched there arrive while a test iterates it.
    g_main_context_push_thread_default (context_);
    discoverer_ = crv_discoverer_new (5 * CRV_SECOND, nullptr);
    seen_.thread = g_thread_self ();
    g_signal_connect (discoverer_, "discovered", G_CALLBACK (on_discovered), &seen_);
    g_signal_connect (discoverer_, "finished", G_CALLBACK (on_finished), &seen_);
  }

  void TearDown () override
  {
    // The discoverer is stopped and released first, while the context is still in place, because
    // its signal handlers write to seen_.
    crv_discoverer_stop (discoverer_);
    g_object_unref (discoverer_);
    g_main_context_pop_thread_default (context_);
    g_main_context_unref (context_);
    // g_rmdir removes only an empty folder, so the files written by uri_of go before it.
    for (const auto &file : files_)
      g_unlink (file.c_str ());
    g_rmdir (folder_);
    g_free (folder_);
  }

  std::string uri_of (const char *name, const char *text)
  {
    // Writes text up to its NUL end, as the length -1 asks, and notes the path so that TearDown
    // can delete the file.
    std::string path = std::string (folder_) + "/" + name;
    g_file_set_contents (path.c_str (), text, -1, nullptr);
    files_.push_back (path);
    return "file://" + path;
  }

  // Runs the context until pred holds or the time is up.
  template <typename Pred> void iterate_until (Pred pred, gint64 max_us)
  {
    // The context is iterated without blocking, with a pause of 1 ms when nothing was dispatched,
    // so the deadline holds even if no source ever wakes it. A predicate that stays false turns
    // this into a plain timed run.
    gint64 end = g_get_monotonic_time () + max_us;
    while (!pred () && g_get_monotonic_time () < end)
      if (!g_main_context_iteration (context_, FALSE))
        g_usleep (1000);
  }

  gchar *folder_ = nullptr;
  GMainContext *context_ = nullptr;
  CrvDiscoverer *discoverer_ = nullptr;
  Signals seen_;
  std::vector<std::string> files_;
};

TEST (Discoverer, RefusesATimeOutOfZeroOrLess)
{
  // Cast to the unsigned clock time, -1000000000 becomes 2^64 minus 10^9, a huge value. It must be
  // refused too, so a check for zero alone would not do.
  for (gint64 timeout : {G_GINT64_CONSTANT (0), G_GINT64_CONSTANT (-1000000000)}) {
    GError *error = nullptr;
    EXPECT_EQ (crv_discoverer_new ((CrvClockTime) timeout, &error), nullptr);
    ASSERT_NE (error, nullptr);
    g_error_free (error);
  }
  // The smallest value above zero is accepted, and the property gives it back without rounding.
  CrvDiscoverer *discoverer = crv_discoverer_new (1, nullptr);
  ASSERT_NE (discoverer, nullptr);
  guint64 timeout = 0;
  g_object_get (discoverer, "timeout", &timeout, nullptr);
  EXPECT_EQ (timeout, 1u);
  g_object_unref (discoverer);
}

TEST_F (AsyncDiscovery, SignalsEachResultThenFinishedOnTheContextOfStart)
{
  std::string good = uri_of ("a.mp4",
      "crv-test-media 1\ncontainer, caps=\"video/quicktime\", duration=(guint64)1000000000\n"
      "stream, caps=\"audio/mpeg, mpegversion=(int)1, rate=(int)44100, channels=(int)2\"\n");
  // This content has no known type. Its failure still has to be signalled as a result and must not
  // keep the queue from finishing.
  std::string bad = uri_of ("b.bin", "\x01\x02\x03 no known type");
  crv_discoverer_start (discoverer_);
  crv_discoverer_discover_uri_async (discoverer_, good.c_str ());
  crv_discoverer_discover_uri_async (discoverer_, bad.c_str ());
  // Twenty seconds is just the upper limit; the wait ends with the first "finished".
  iterate_until ([&] { return seen_.finished > 0; }, 20 * G_USEC_PER_SEC);

  ASSERT_EQ (seen_.discovered.size (), 2u);
  EXPECT_EQ (seen_.discovered[0], std::make_pair (good, CRV_DISCOVERER_OK));
  EXPECT_EQ (seen_.discovered[1], std::make_pair (bad, CRV_DISCOVERER_ERROR));
  // Both uris were queued together, so "finished" comes once for the queue and not once for each
  // uri.
  EXPECT_EQ (seen_.finished, 1);
  EXPECT_EQ (seen_.discovered_at_finish, 2);
  EXPECT_FALSE (seen_.foreign_thread);
}

TEST_F (AsyncDiscovery, NothingQueuedNeverFinishes)
{
  crv_discoverer_start (discoverer_);
  // There is no event to wait for, so the context runs for 300 ms to give a wrong signal time to
  // show up.
  iterate_until ([] { return false; }, 300 * 1000);
  EXPECT_EQ (seen_.finished, 0);
  EXPECT_TRUE (seen_.discovered.empty ());
}

TEST_F (AsyncDiscovery, StopDropsWhatIsQueued)
{
  std::string stall = uri_of ("stall.mp4",
      "crv-test-media 1\ncontainer, caps=\"video/quicktime\", stall=true\nstream, caps=\"video/x-h264\"\n");
  // A time-out far beyond what a loaded machine takes to stop, so that the
  // check tells waiting it out from dropping.
  g_object_set (discoverer_, "timeout", (guint64) (120 * CRV_SECOND), NULL);
  crv_discoverer_start (discoverer_);
  crv_discoverer_discover_uri_async (discoverer_, stall.c_str ());
  // The first uri stalls, so this second one waits behind it. The sleep lets the work get under
  // way, and the stop then has to drop both.
  crv_discoverer_discover_uri_async (discoverer_, stall.c_str ());
  g_usleep (200 * 1000);
  gint64 before = g_get_monotonic_time ();
  crv_discoverer_stop (discoverer_);
  EXPECT_LT (g_get_monotonic_time () - before, 60 * G_USEC_PER_SEC);  // not the time-out
  // A signal left waiting in the context would be dispatched only by running it, so it is run once
  // more after the stop.
  iterate_until ([] { return false; }, 200 * 1000);
  EXPECT_TRUE (seen_.discovered.empty ());
  EXPECT_EQ (seen_.finished, 0);
}

}  // namespace
