// Pipelines that run: state results, asynchronous preroll and its failure,
// the bus (sync handler thread, poll, watches), EOS aggregation, position,
// duration and seeks, clock and property notifications, message kinds.
#include "crv-test-env.h"
#include <glib/gstdio.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

// Namespace-scope initialisation makes the call run before main, so the environment is registered
// before the first test starts. Googletest takes ownership of the object, so nothing here may
// delete it.
const auto *env = ::testing::AddGlobalTestEnvironment (
    new crv_test::PluginEnv (CRV_BUILTIN_PLUGIN_DIR, nullptr, {{"CRV_DEBUG_DUMP_DOT_DIR", nullptr}}));

// The upper bound for waits that are expected to succeed. Such a wait returns as soon as its
// message or state comes, so the five seconds are spent only when a test is about to fail. Waits
// that are meant to run out use much shorter times.
constexpr CrvClockTime kWait = 5 * CRV_SECOND;

// A test-media file of the given text in a temporary folder.
class MediaFile {
 public:
  explicit MediaFile (const std::string &body)
  {
    // GLib replaces the XXXXXX with a unique ending and returns an allocated name, which is kept
    // for the clean-up in the destructor.
    dir_ = g_dir_make_tmp ("crv-run-XXXXXX", nullptr);
    path_ = std::string (dir_) + "/media.ctm";
    std::string text = std::string (CRV_TEST_MEDIA_HEADER "\n") + body;
    g_file_set_contents (path_.c_str (), text.c_str (), -1, nullptr);
  }
  ~MediaFile ()
  {
    // The file has to go first, because g_rmdir removes only an empty folder. The name is freed
    // after its last use.
    g_unlink (path_.c_str ());
    g_rmdir (dir_);
    g_free (dir_);
  }
  // The reference is good for as long as the object lives. Tests declare the MediaFile before the
  // Pipeline that reads it, and locals are destroyed in reverse order, so the file is still there
  // while the pipeline shuts down.
  const std::string &path () const { return path_; }

 private:
  gchar *dir_;
  std::string path_;
};

// Parses a launch line and hands the new pipeline to the caller, who has to unref it. It uses
// EXPECT checks because the ASSERT macros return without a value, which does not compile in a
// function that returns a pointer.
CrvElement *
launch (const std::string &description)
{
  GError *error = nullptr;
  CrvElement *pipeline = crv_parse_launch (description.c_str (), &error);
  EXPECT_EQ (error, nullptr) << description << ": " << (error ? error->message : "");
  g_clear_error (&error);
  EXPECT_NE (pipeline, nullptr) << description;
  return pipeline;
}

// Owns a pipeline and a reference to its bus for the length of a test. Clean-up sits in the
// destructor, so it also happens when a failed ASSERT leaves the test early.
struct Pipeline {
  explicit Pipeline (const std::string &description) : element (launch (description)),
      bus (crv_element_get_bus (element)) {}
  ~Pipeline ()
  {
    // Taking the pipeline to NULL comes before the references are dropped, so that it is stopped
    // by the time it may be freed.
    crv_element_set_state (element, CRV_STATE_NULL);
    crv_object_unref (bus);
    crv_object_unref (element);
  }
  // The first message of one of the kinds, within kWait.
  CrvMessage *wait_for (CrvMessageType types) { return crv_bus_timed_pop_filtered (bus, kWait, types); }
  // Has to stay declared before bus: members are initialised in the order of their declaration,
  // and the bus is fetched from this element.
  CrvElement *element;
  CrvBus *bus;
};

// Copies the text out so that the parsed error can be cleared here. The message stays the caller's
// to unref, and a message without an error gives an empty string.
std::string
error_text (CrvMessage *message)
{
  GError *error = nullptr;
  crv_message_parse_error (message, &error, nullptr);
  std::string text = error ? error->message : "";
  g_clear_error (&error);
  return text;
}

// One launch line with the two answers expected from it. They differ where preroll has to finish
// in the background: the request says ASYNC, and the later wait says SUCCESS.
struct StateCase {
  const char *description;
  CrvStateChangeResult paused;   // what the request for PAUSED answers
  CrvStateChangeResult settled;  // what get_state answers then
};

class StateResults : public ::testing::TestWithParam<StateCase> {};

TEST_P (StateResults, PausedAnswersAndSettles)
{
  const StateCase &c = GetParam ();
  Pipeline p (c.description);
  EXPECT_EQ (crv_element_set_state (p.element, CRV_STATE_PAUSED), c.paused);
  // Starting from VOID_PENDING means that the later check for PAUSED can pass only if get_state
  // really wrote the state.
  CrvState state = CRV_STATE_VOID_PENDING, pending = CRV_STATE_VOID_PENDING;
  EXPECT_EQ (crv_element_get_state (p.element, &state, &pending, kWait), c.settled);
  // Nothing may be left pending once the wait has ended, and this holds for the failing case as
  // well.
  EXPECT_EQ (pending, CRV_STATE_VOID_PENDING);
  // After a failed change the state reached is left unchecked; the result itself is what the case
  // is about.
  if (c.settled != CRV_STATE_CHANGE_FAILURE) {
    EXPECT_EQ (state, CRV_STATE_PAUSED);
  }
}

// A plain fakesink waits for its first buffer, hence ASYNC and then SUCCESS. With async=false it
// does not wait and the first answer is final. A live source gives no data in PAUSED, so
// NO_PREROLL comes back both times. The scripted source refuses the step from READY to PAUSED,
// which fails the request at once.
INSTANTIATE_TEST_SUITE_P (Run, StateResults, ::testing::Values (
    StateCase { "fakesrc num-buffers=3 ! fakesink", CRV_STATE_CHANGE_ASYNC, CRV_STATE_CHANGE_SUCCESS },
    StateCase { "fakesrc num-buffers=3 ! fakesink async=false", CRV_STATE_CHANGE_SUCCESS, CRV_STATE_CHANGE_SUCCESS },
    StateCase { "fakesrc is-live=true ! fakesink", CRV_STATE_CHANGE_NO_PREROLL, CRV_STATE_CHANGE_NO_PREROLL },
    StateCase { "scriptsrc fail-state=READY->PAUSED ! fakesink", CRV_STATE_CHANGE_FAILURE, CRV_STATE_CHANGE_FAILURE },
    StateCase { "fakesrc num-buffers=1 ! identity ! queue ! fakesink", CRV_STATE_CHANGE_ASYNC, CRV_STATE_CHANGE_SUCCESS },
    // Each branch has its own thread after its queue, so both sinks preroll.
    StateCase { "fakesrc num-buffers=3 ! tee name=t t. ! queue ! fakesink t. ! queue ! fakesink",
                CRV_STATE_CHANGE_ASYNC, CRV_STATE_CHANGE_SUCCESS }));

// A sink added while the change runs (as behind a pad that comes out during
// it) keeps the change asynchronous until it has prerolled too.
TEST (Run, SinkAddedDuringTheChangeIsWaitedFor)
{
  // With no sink in the description there is nothing to wait for, and the next test shows the same
  // line reaching PAUSED with SUCCESS. An ASYNC answer here can therefore come only from the sink
  // added later.
  Pipeline p ("identity name=first ! identity");
  CrvElement *late = crv_element_factory_make ("fakesink", "late");
  // The handler runs inside the posting call, so it can add the sink in the middle of set_state. A
  // lambda that captures nothing converts to a plain function pointer, which is why the sink
  // travels through the data argument.
  crv_bus_set_sync_handler (p.bus, [] (CrvBus *, CrvMessage *message, gpointer data) {
    auto *sink = static_cast<CrvElement *> (data);
    CrvState old_state, new_state;
    // Children and the pipeline post state changes too, so the source name narrows this to one
    // element. That element enters PAUSED once in this test, so the sink is added once.
    if (CRV_MESSAGE_TYPE (message) == CRV_MESSAGE_STATE_CHANGED
        && g_strcmp0 (CRV_OBJECT_NAME (CRV_MESSAGE_SRC (message)), "first") == 0) {
      crv_message_parse_state_changed (message, &old_state, &new_state, nullptr);
      if (new_state == CRV_STATE_PAUSED) {
        crv_bin_add (CRV_BIN (CRV_OBJECT_PARENT (CRV_MESSAGE_SRC (message))), sink);
        // The sink is newly made and has not followed the pipeline's earlier steps, so it has to
        // be brought up to its parent's state after it is added.
        crv_element_sync_state_with_parent (sink);
      }
    }
    return CRV_BUS_PASS;
  }, late, nullptr);
  EXPECT_EQ (crv_element_set_state (p.element, CRV_STATE_PAUSED), CRV_STATE_CHANGE_ASYNC);
  // The handler has done its work, so the messages that follow pass through the bus without it.
  crv_bus_set_sync_handler (p.bus, nullptr, nullptr, nullptr);
  // Proves that the handler ran and that the sink went into the pipeline. Without that the checks
  // below would mean nothing, so a failure stops the test.
  ASSERT_EQ (CRV_OBJECT_PARENT (late), CRV_OBJECT (p.element));
  CrvState state, pending;
  // The sink has no source yet and cannot preroll, so this wait is meant to use up its 50 ms and
  // still answer ASYNC.
  EXPECT_EQ (crv_element_get_state (p.element, &state, &pending, 50 * CRV_MSECOND), CRV_STATE_CHANGE_ASYNC);
  EXPECT_EQ (pending, CRV_STATE_PAUSED);

  // Fed, the late sink prerolls and the pipeline is done.
  CrvElement *source = crv_element_factory_make ("fakesrc", nullptr);
  // One buffer is enough, since a sink has prerolled once it holds its first.
  g_object_set (source, "num-buffers", 1, nullptr);
  crv_bin_add (CRV_BIN (p.element), source);
  // The link is made before the source is started, so that its single buffer has somewhere to go.
  ASSERT_TRUE (crv_element_link (source, late));
  crv_element_sync_state_with_parent (source);
  CrvMessage *done = p.wait_for (CRV_MESSAGE_ASYNC_DONE);
  ASSERT_NE (done, nullptr);
  // The message has to come from the pipeline itself, which speaks for the whole change and not
  // for one child.
  EXPECT_EQ (CRV_MESSAGE_SRC (done), CRV_OBJECT (p.element));
  crv_message_unref (done);
  EXPECT_EQ (crv_element_get_state (p.element, &state, &pending, kWait), CRV_STATE_CHANGE_SUCCESS);
  EXPECT_EQ (state, CRV_STATE_PAUSED);
}

// An error posted while the pipeline goes down (a streaming thread being
// stopped) does not hold the change half-way: NULL is reached, the bus flushed.
TEST (Run, ErrorWhileGoingDownLetsTheChangeEnd)
{
  // Without a sink the way up finishes inside the call, so the test starts from a settled PAUSED
  // and the handler below sees just the way down.
  Pipeline p ("identity name=first ! identity");
  ASSERT_EQ (crv_element_set_state (p.element, CRV_STATE_PAUSED), CRV_STATE_CHANGE_SUCCESS);
  crv_bus_set_sync_handler (p.bus, [] (CrvBus *, CrvMessage *message, gpointer) {
    CrvState old_state, new_state;
    if (CRV_MESSAGE_TYPE (message) == CRV_MESSAGE_STATE_CHANGED
        && g_strcmp0 (CRV_OBJECT_NAME (CRV_MESSAGE_SRC (message)), "first") == 0) {
      crv_message_parse_state_changed (message, &old_state, &new_state, nullptr);
      // Picks the step from PAUSED to READY. At that moment the pipeline is part-way down and the
      // step from READY to NULL is still to come, so the error lands in the middle of the change.
      if (new_state == CRV_STATE_READY && old_state == CRV_STATE_PAUSED) {
        GError *error = g_error_new_literal (CRV_STREAM_ERROR, CRV_STREAM_ERROR_FAILED, "late");
        CrvElement *element = CRV_ELEMENT (CRV_MESSAGE_SRC (message));
        // Posting from inside the handler enters the handler again for the error. That message is
        // not a state change, so the inner call passes it on and the nesting ends there.
        crv_element_post_message (element, crv_message_new_error (CRV_OBJECT (element), error, "stopping"));
        // The message does not take over the error it was made from, so the error is freed here.
        g_error_free (error);
      }
    }
    return CRV_BUS_PASS;
  }, nullptr, nullptr);
  EXPECT_EQ (crv_element_set_state (p.element, CRV_STATE_NULL), CRV_STATE_CHANGE_SUCCESS);
  crv_bus_set_sync_handler (p.bus, nullptr, nullptr, nullptr);
  CrvState state;
  // A time-out of zero asks for the result without waiting, so NULL must already have been
  // reached.
  EXPECT_EQ (crv_element_get_state (p.element, &state, nullptr, 0), CRV_STATE_CHANGE_SUCCESS);
  EXPECT_EQ (state, CRV_STATE_NULL);
  // The error was passed on by the handler, yet nothing may remain: reaching NULL has emptied the
  // bus.
  EXPECT_FALSE (crv_bus_have_pending (p.bus));
}

// A sink that never gets data keeps the change pending past the time-out.
TEST (Run, GetStateTimesOutWhileStillAsync)
{
  // There is no link mark between the tee and the fakesink, so the sink stands alone in the
  // pipeline. The tee may run without a branch, which keeps the source from failing and turning
  // the expected time-out into an error.
  Pipeline p ("fakesrc ! tee allow-not-linked=true fakesink");
  ASSERT_EQ (crv_element_set_state (p.element, CRV_STATE_PAUSED), CRV_STATE_CHANGE_ASYNC);
  CrvState state, pending;
  EXPECT_EQ (crv_element_get_state (p.element, &state, &pending, 50 * CRV_MSECOND), CRV_STATE_CHANGE_ASYNC);
  // The pipeline reports the last state it completed, with the one it is heading for in pending.
  EXPECT_EQ (state, CRV_STATE_READY);
  EXPECT_EQ (pending, CRV_STATE_PAUSED);
  // Going down ends the wait for good.
  EXPECT_EQ (crv_element_set_state (p.element, CRV_STATE_NULL), CRV_STATE_CHANGE_SUCCESS);
  EXPECT_EQ (crv_element_get_state (p.element, &state, nullptr, 0), CRV_STATE_CHANGE_SUCCESS);
  EXPECT_EQ (state, CRV_STATE_NULL);
}

TEST (Run, StateChangesGoOneStepAtATimeWithMessages)
{
  Pipeline p ("fakesrc num-buffers=2 ! fakesink");
  crv_element_set_state (p.element, CRV_STATE_PLAYING);
  std::vector<std::pair<CrvState, CrvState>> steps;
  // Children post their own state changes on the same bus, so those are released and skipped until
  // three have come from the pipeline. The ASSERT inside ends the loop if messages stop coming.
  while (steps.size () < 3) {
    CrvMessage *message = p.wait_for (CRV_MESSAGE_STATE_CHANGED);
    ASSERT_NE (message, nullptr);
    if (CRV_MESSAGE_SRC (message) == CRV_OBJECT (p.element)) {
      CrvState old_state, new_state;
      crv_message_parse_state_changed (message, &old_state, &new_state, nullptr);
      steps.emplace_back (old_state, new_state);
    }
    crv_message_unref (message);
  }
  // Going from NULL to PLAYING in one request has to show up as three neighbouring steps, in this
  // order.
  std::vector<std::pair<CrvState, CrvState>> expected = {
    { CRV_STATE_NULL, CRV_STATE_READY }, { CRV_STATE_READY, CRV_STATE_PAUSED }, { CRV_STATE_PAUSED, CRV_STATE_PLAYING } };
  EXPECT_EQ (steps, expected);
}

// A launch line that fails while it prerolls, with the exact error text expected on the bus.
struct FailureCase {
  const char *description;
  const char *message;
};

class ErrorDuringPreroll : public ::testing::TestWithParam<FailureCase> {};

// An error while the pipeline waits for preroll ends the change with
// FAILURE, and the error is on the bus by then.
TEST_P (ErrorDuringPreroll, EndsGetStateWithFailure)
{
  Pipeline p (GetParam ().description);
  ASSERT_EQ (crv_element_set_state (p.element, CRV_STATE_PAUSED), CRV_STATE_CHANGE_ASYNC);
  // There is no time limit here, so the error alone can end the wait. If it did not wake
  // get_state, the test would hang instead of passing by way of a time-out.
  EXPECT_EQ (crv_element_get_state (p.element, nullptr, nullptr, CRV_CLOCK_TIME_NONE), CRV_STATE_CHANGE_FAILURE);
  // Polling with zero time checks that the error was already on the bus when get_state returned.
  CrvMessage *error = crv_bus_poll (p.bus, CRV_MESSAGE_ERROR, 0);
  ASSERT_NE (error, nullptr);
  EXPECT_EQ (error_text (error), GetParam ().message);
  crv_message_unref (error);
}

// Both cases fail at the start of the stream, before the sink has prerolled. One error is posted
// by the source, the other by an element further down.
INSTANTIATE_TEST_SUITE_P (Run, ErrorDuringPreroll, ::testing::Values (
    FailureCase { "scriptsrc script=\"error, at=buffer, buffer=0, message=Boom\" ! fakesink", "Boom" },
    FailureCase { "fakesrc num-buffers=4 ! identity error-after=0 ! fakesink", "Failed after iterations as requested." }));

TEST (Bus, SyncHandlerRunsInThePostingThread)
{
  Pipeline p ("scriptsrc script=\"warning, at=buffer, buffer=1\" ! fakesink");
  // Holds the threads seen by the handler. The lock is needed because the handler writes from a
  // streaming thread while the test's thread may be posting or reading.
  struct Seen {
    GMutex lock;
    GThread *warning_thread = nullptr;
    GThread *application_thread = nullptr;
  } seen;
  // A GMutex that is not in static storage has to be initialised before use and cleared
  // afterwards.
  g_mutex_init (&seen.lock);
  crv_bus_set_sync_handler (p.bus, [] (CrvBus *, CrvMessage *message, gpointer data) {
    auto *s = static_cast<Seen *> (data);
    g_mutex_lock (&s->lock);
    if (CRV_MESSAGE_TYPE (message) == CRV_MESSAGE_WARNING)
      s->warning_thread = g_thread_self ();
    if (CRV_MESSAGE_TYPE (message) == CRV_MESSAGE_APPLICATION)
      s->application_thread = g_thread_self ();
    g_mutex_unlock (&s->lock);
    return CRV_BUS_PASS;
  }, &seen, nullptr);
  crv_element_set_state (p.element, CRV_STATE_PLAYING);
  // The handler runs before the message is queued, so once the warning can be popped its thread
  // has been recorded.
  CrvMessage *warning = p.wait_for (CRV_MESSAGE_WARNING);
  ASSERT_NE (warning, nullptr);
  crv_message_unref (warning);
  // Posted from the test's own thread, so the handler has run by the time the call returns. That
  // is why the check below needs no wait.
  crv_element_post_message (p.element, crv_message_new_application (CRV_OBJECT (p.element),
      crv_structure_new_empty ("from-main")));
  g_mutex_lock (&seen.lock);
  EXPECT_NE (seen.warning_thread, nullptr);
  EXPECT_NE (seen.warning_thread, g_thread_self ()); // a streaming thread
  EXPECT_EQ (seen.application_thread, g_thread_self ());
  g_mutex_unlock (&seen.lock);
  // The pipeline is still running and may post more messages. The handler has to be gone before
  // its mutex is cleared and before seen leaves scope, which happens ahead of the pipeline's
  // destructor.
  crv_bus_set_sync_handler (p.bus, nullptr, nullptr, nullptr);
  g_mutex_clear (&seen.lock);
}

TEST (Bus, SyncHandlerCanDrop)
{
  CrvBus *bus = crv_bus_new ();
  // DROP keeps the message from being queued, so the bus looks empty right after the post.
  crv_bus_set_sync_handler (bus, [] (CrvBus *, CrvMessage *, gpointer) { return CRV_BUS_DROP; }, nullptr, nullptr);
  crv_bus_post (bus, crv_message_new_eos (nullptr));
  EXPECT_FALSE (crv_bus_have_pending (bus));
  crv_object_unref (bus);
}

TEST (Bus, PollTakesTheFirstMatchAndLeavesTheRest)
{
  CrvBus *bus = crv_bus_new ();
  // The queue becomes application "first", error, application "second". The wanted message lies in
  // the middle, so the poll has to step over one and leave one behind it.
  crv_bus_post (bus, crv_message_new_application (nullptr, crv_structure_new_empty ("first")));
  GError *error = g_error_new_literal (CRV_CORE_ERROR, CRV_CORE_ERROR_FAILED, "failed");
  crv_bus_post (bus, crv_message_new_error (nullptr, error, nullptr));
  crv_bus_post (bus, crv_message_new_application (nullptr, crv_structure_new_empty ("second")));
  g_error_free (error);

  CrvMessage *found = crv_bus_poll (bus, CRV_MESSAGE_ERROR, 0);
  ASSERT_NE (found, nullptr);
  EXPECT_EQ (CRV_MESSAGE_TYPE (found), CRV_MESSAGE_ERROR);
  crv_message_unref (found);
  // A poll that finds no match must run out and return null without using up the two messages that
  // are left.
  EXPECT_EQ (crv_bus_poll (bus, CRV_MESSAGE_WARNING, 10 * CRV_MSECOND), nullptr);
  // Popping them in turn shows that both are still there and in the order they were posted.
  for (const char *name : { "first", "second" }) {
    CrvMessage *next = crv_bus_pop (bus);
    ASSERT_NE (next, nullptr);
    EXPECT_TRUE (crv_message_has_name (next, name));
    crv_message_unref (next);
  }
  EXPECT_EQ (crv_bus_pop (bus), nullptr);
  crv_object_unref (bus);
}

TEST (Bus, PollWaitsForAMessageFromAnotherThread)
{
  CrvBus *bus = crv_bus_new ();
  GThread *poster = g_thread_new ("poster", [] (gpointer data) -> gpointer {
    // The delay gives the main thread time to start waiting, so that the post has to wake a poll
    // already under way.
    g_usleep (20000);
    crv_bus_post (static_cast<CrvBus *> (data), crv_message_new_eos (nullptr));
    return nullptr;
  }, bus);
  CrvMessage *eos = crv_bus_poll (bus, CRV_MESSAGE_EOS, CRV_CLOCK_TIME_NONE);
  ASSERT_NE (eos, nullptr);
  crv_message_unref (eos);
  // The thread uses the bus through a plain pointer without a reference of its own, so it has to
  // end before the bus is released.
  g_thread_join (poster);
  crv_object_unref (bus);
}

// Messages posted from another thread reach the watch on its context, and
// the signal watch emits them as "message" signals.
TEST (Bus, WatchAndSignalWatchDispatchOnTheirContext)
{
  GMainContext *context = g_main_context_new ();
  // The context has to be the thread's default before a watch is added, since that is where the
  // watch attaches. The loop is made for the same context, so running it dispatches the watch.
  g_main_context_push_thread_default (context);
  GMainLoop *loop = g_main_loop_new (context, FALSE);
  CrvBus *bus = crv_bus_new ();
  // Shared by both callbacks. They run in this thread's loop and not in the posting thread, so the
  // counters need no lock.
  struct Counts {
    GMainLoop *loop;
    int watched = 0;
    int signalled = 0;
  } counts { loop };
  guint id = crv_bus_add_watch (bus, [] (CrvBus *, CrvMessage *message, gpointer data) -> gboolean {
    auto *c = static_cast<Counts *> (data);
    // Quitting does not cut the callback short, so "stop" is counted as well: "hello" makes one
    // and "stop" makes two.
    if (crv_message_has_name (message, "stop"))
      g_main_loop_quit (c->loop);
    c->watched++;
    // TRUE keeps the watch installed. With FALSE it would be removed after "hello" and the loop
    // would never see "stop".
    return TRUE;
  }, &counts);
  EXPECT_NE (id, 0u);
  GThread *poster = g_thread_new ("poster", [] (gpointer data) -> gpointer {
    auto *b = static_cast<CrvBus *> (data);
    crv_bus_post (b, crv_message_new_application (nullptr, crv_structure_new_empty ("hello")));
    crv_bus_post (b, crv_message_new_application (nullptr, crv_structure_new_empty ("stop")));
    return nullptr;
  }, bus);
  // It does not matter if the thread posts before the loop starts: the messages are queued and are
  // dispatched once it runs.
  g_main_loop_run (loop);
  g_thread_join (poster);
  EXPECT_EQ (counts.watched, 2);
  // The function watch is taken off before the signal watch goes on, so the two do not compete for
  // the next message.
  EXPECT_TRUE (crv_bus_remove_watch (bus));

  crv_bus_add_signal_watch (bus);
  // The detail after the colons limits the handler to application messages. The unary plus turns
  // the lambda into a function pointer, which the G_CALLBACK cast needs.
  g_signal_connect (bus, "message::application", G_CALLBACK (+[] (CrvBus *, CrvMessage *, gpointer data) {
    auto *c = static_cast<Counts *> (data);
    c->signalled++;
    g_main_loop_quit (c->loop);
  }), &counts);
  crv_bus_post (bus, crv_message_new_application (nullptr, crv_structure_new_empty ("signalled")));
  g_main_loop_run (loop);
  EXPECT_EQ (counts.signalled, 1);
  crv_bus_remove_signal_watch (bus);

  crv_object_unref (bus);
  g_main_loop_unref (loop);
  // Undoes the push made at the start, and has to happen in the same thread.
  g_main_context_pop_thread_default (context);
  g_main_context_unref (context);
}

// The pipeline reports EOS once, from itself, when every sink has it: the
// long stream here ends well after the short one.
TEST (Run, EosComesOnceEverySinkHasIt)
{
  // A stream of 300 ms in buffers of 50 ms has six buffers, the last starting at 250 ms.
  MediaFile longer ("container, duration=(guint64)300000000, buffer-duration=(guint64)50000000\n"
                    "stream, caps=\"audio/x-raw\"\n");
  // Two separate chains share one pipeline. The first ends after two buffers without waiting for
  // the clock; the second has sync=true and plays in real time.
  Pipeline p ("fakesrc num-buffers=2 ! fakesink testmediasrc location=" + longer.path () + " ! fakesink sync=true");
  gint64 start = g_get_monotonic_time ();
  crv_element_set_state (p.element, CRV_STATE_PLAYING);
  CrvMessage *eos = p.wait_for (CRV_MESSAGE_EOS);
  ASSERT_NE (eos, nullptr);
  EXPECT_EQ (CRV_MESSAGE_SRC (eos), CRV_OBJECT (p.element));
  // The monotonic clock counts microseconds, so 250000 is 250 ms, the start of the last long
  // buffer. An EOS sent when the short chain ended would come far too early to pass.
  EXPECT_GE (g_get_monotonic_time () - start, 250000);
  crv_message_unref (eos);
  // Two sinks reach their end but one message is expected, so another 100 ms must bring no second
  // one.
  EXPECT_EQ (crv_bus_poll (p.bus, CRV_MESSAGE_EOS, 100 * CRV_MSECOND), nullptr);
}

TEST (Run, EosEventEndsALiveStream)
{
  // The source has no buffer limit, so it would go on without end. An EOS on the bus can come only
  // from the event sent below.
  Pipeline p ("fakesrc is-live=true sizemax=8 ! fakesink");
  crv_element_set_state (p.element, CRV_STATE_PLAYING);
  g_usleep (20000);
  EXPECT_TRUE (crv_element_send_event (p.element, crv_event_new_eos ()));
  CrvMessage *eos = p.wait_for (CRV_MESSAGE_EOS);
  ASSERT_NE (eos, nullptr);
  crv_message_unref (eos);
}

TEST (Run, NewClockIsTheSystemClock)
{
  Pipeline p ("fakesrc num-buffers=1 ! fakesink");
  crv_element_set_state (p.element, CRV_STATE_PLAYING);
  CrvMessage *message = p.wait_for (CRV_MESSAGE_NEW_CLOCK);
  ASSERT_NE (message, nullptr);
  CrvClock *clock = nullptr;
  crv_message_parse_new_clock (message, &clock);
  ASSERT_NE (clock, nullptr);
  // The parsed clock is not unreffed by this test, so its name is compared while the message is
  // still held.
  EXPECT_STREQ (CRV_OBJECT_NAME (clock), "CrvSystemClock");
  crv_message_unref (message);
}

// Position and duration in time; a pause holds the position; a flushing
// seek moves it; a stream that cannot seek refuses.
class PositionDurationAndSeeks : public ::testing::TestWithParam<const char *> {};

TEST_P (PositionDurationAndSeeks, FollowThePlayback)
{
  // Two seconds in buffers of 20 ms make 100 buffers, long enough for the pause below to fall well
  // inside the stream.
  MediaFile media ("container, duration=(guint64)2000000000, buffer-duration=(guint64)20000000\n"
                   "stream, caps=\"video/x-raw\"\n");
  // The parameter goes between source and sink, giving either "testmediasrc ... ! fakesink
  // sync=true" or "testmediasrc ... ! queue ! fakesink sync=true".
  Pipeline p ("testmediasrc location=" + media.path () + GetParam () + " ! fakesink sync=true");
  crv_element_set_state (p.element, CRV_STATE_PLAYING);
  ASSERT_EQ (crv_element_get_state (p.element, nullptr, nullptr, kWait), CRV_STATE_CHANGE_SUCCESS);
  gint64 duration = -1;
  ASSERT_TRUE (crv_element_query_duration (p.element, CRV_FORMAT_TIME, &duration));
  EXPECT_EQ (duration, 2 * CRV_SECOND);
  // Playing for about 150 ms out of 2 s leaves room on both sides for the checks that the position
  // lies after the start and before the end.
  g_usleep (150000);
  crv_element_set_state (p.element, CRV_STATE_PAUSED);
  // The pause has to settle before the first reading. Otherwise the position could still move
  // between the two queries.
  crv_element_get_state (p.element, nullptr, nullptr, kWait);
  gint64 first = -1, second = -1;
  ASSERT_TRUE (crv_element_query_position (p.element, CRV_FORMAT_TIME, &first));
  g_usleep (100000);
  ASSERT_TRUE (crv_element_query_position (p.element, CRV_FORMAT_TIME, &second));
  EXPECT_GT (first, 0);
  EXPECT_LT (first, duration);
  EXPECT_EQ (first, second);

  // The seek is made while paused and goes to 1.5 s at double speed. The 0.5 s that is left takes
  // about 0.25 s to play, well within kWait. The stop type NONE leaves the end of the stream as it
  // was.
  EXPECT_TRUE (crv_element_seek (p.element, 2.0, CRV_FORMAT_TIME,
      (CrvSeekFlags) (CRV_SEEK_FLAG_FLUSH | CRV_SEEK_FLAG_ACCURATE), CRV_SEEK_TYPE_SET, CRV_SECOND + CRV_SECOND / 2,
      CRV_SEEK_TYPE_NONE, -1));
  crv_element_set_state (p.element, CRV_STATE_PLAYING);
  CrvMessage *eos = p.wait_for (CRV_MESSAGE_EOS);
  ASSERT_NE (eos, nullptr);
  crv_message_unref (eos);
  gint64 end = -1;
  ASSERT_TRUE (crv_element_query_position (p.element, CRV_FORMAT_TIME, &end));
  // At the end the position is the full 2 s, not the 1.98 s at which the last buffer starts.
  EXPECT_EQ (end, duration);

  MediaFile fixed ("container, duration=(guint64)1000000000, seekable=false\nstream, caps=\"video/x-raw\"\n");
  Pipeline q ("testmediasrc location=" + fixed.path () + " ! fakesink");
  crv_element_set_state (q.element, CRV_STATE_PAUSED);
  crv_element_get_state (q.element, nullptr, nullptr, kWait);
  // The media says seekable=false, so the seek has to be refused although the pipeline has settled
  // in PAUSED.
  EXPECT_FALSE (crv_element_seek_simple (q.element, CRV_FORMAT_TIME, CRV_SEEK_FLAG_FLUSH, 0));
}

// Directly, and with the flush and the data crossing a queue's thread.
INSTANTIATE_TEST_SUITE_P (Run, PositionDurationAndSeeks, ::testing::Values ("", " ! queue"));

// The pipeline reports ASYNC_DONE once prerolled, and again once a
// flushing seek has prerolled every sink anew.
TEST (Run, AsyncDoneAfterPrerollAndAfterFlushingSeeks)
{
  MediaFile media ("container, duration=(guint64)1000000000, buffer-duration=(guint64)20000000\n"
                   "stream, caps=\"video/x-raw\"\n");
  Pipeline p ("testmediasrc location=" + media.path () + " ! tee name=t t. ! queue ! fakesink t. ! queue ! fakesink");
  crv_element_set_state (p.element, CRV_STATE_PAUSED);
  // Round 0 takes the message for the first preroll and then seeks. Round 1 takes the one that the
  // seek brings and seeks no more.
  for (int round = 0; round < 2; round++) {
    CrvMessage *done = p.wait_for (CRV_MESSAGE_ASYNC_DONE);
    ASSERT_NE (done, nullptr) << round;
    EXPECT_EQ (CRV_MESSAGE_SRC (done), CRV_OBJECT (p.element));
    crv_message_unref (done);
    if (round == 0) {
      ASSERT_TRUE (crv_element_seek_simple (p.element, CRV_FORMAT_TIME, CRV_SEEK_FLAG_FLUSH, CRV_SECOND / 2));
    }
  }
  // Each preroll involves two sinks but may give one message from the pipeline, so after two
  // rounds nothing is left over.
  EXPECT_EQ (crv_bus_poll (p.bus, CRV_MESSAGE_ASYNC_DONE, 50 * CRV_MSECOND), nullptr);
  gint64 position = -1;
  ASSERT_TRUE (crv_element_query_position (p.element, CRV_FORMAT_TIME, &position));
  // The target of 500 ms is a multiple of the 20 ms buffer length, so it falls on the start of a
  // buffer and the position can be compared exactly.
  EXPECT_EQ (position, CRV_SECOND / 2);
}

// A negative rate plays from the stop back to the start; an instant rate
// change is refused, so callers fall back to a flushing seek.
TEST (Run, ReversePlaybackAndInstantRateChanges)
{
  MediaFile media ("container, duration=(guint64)200000000, buffer-duration=(guint64)20000000\n"
                   "stream, caps=\"video/x-raw\"\n");
  Pipeline p ("testmediasrc location=" + media.path () + " ! fakesink sync=true");
  crv_element_set_state (p.element, CRV_STATE_PAUSED);
  ASSERT_EQ (crv_element_get_state (p.element, nullptr, nullptr, kWait), CRV_STATE_CHANGE_SUCCESS);
  // Both ends are NONE because this kind of request changes the rate alone. The pipeline has
  // prerolled by now, so the refusal is not for want of being ready.
  EXPECT_FALSE (crv_element_seek (p.element, 2.0, CRV_FORMAT_TIME, CRV_SEEK_FLAG_INSTANT_RATE_CHANGE,
      CRV_SEEK_TYPE_NONE, -1, CRV_SEEK_TYPE_NONE, -1));
  // With a negative rate playback begins at the stop, 100 ms, and runs down to the start, 0. That
  // is five buffers of 20 ms, and EOS comes when the start is reached.
  ASSERT_TRUE (crv_element_seek (p.element, -1.0, CRV_FORMAT_TIME, CRV_SEEK_FLAG_FLUSH,
      CRV_SEEK_TYPE_SET, 0, CRV_SEEK_TYPE_SET, 100 * CRV_MSECOND));
  crv_element_set_state (p.element, CRV_STATE_PLAYING);
  CrvMessage *eos = p.wait_for (CRV_MESSAGE_EOS);
  ASSERT_NE (eos, nullptr);
  crv_message_unref (eos);
  gint64 position = -1;
  ASSERT_TRUE (crv_element_query_position (p.element, CRV_FORMAT_TIME, &position));
  // Going backwards the stream ends at its start, so the final position is 0 and not the stop or
  // the duration.
  EXPECT_EQ (position, 0);
}

TEST (Run, RunningTimeGoesOnAcrossPauses)
{
  Pipeline p ("fakesrc is-live=true ! fakesink");
  crv_element_set_state (p.element, CRV_STATE_PLAYING);
  g_usleep (50000);
  crv_element_set_state (p.element, CRV_STATE_PAUSED);
  // Read after the pause, the start time holds the running time reached while playing, from which
  // the next PLAYING goes on.
  CrvClockTime paused_at = crv_element_get_start_time (p.element);
  // Less than the 50 ms slept, to leave some room for the time that start-up takes.
  EXPECT_GE (paused_at, 40 * CRV_MSECOND);
  g_usleep (300000);
  crv_element_set_state (p.element, CRV_STATE_PLAYING);
  CrvClockTime running = crv_element_get_current_running_time (p.element);
  EXPECT_GE (running, paused_at);
  // The pause lasts 300 ms and the limit is 250 ms. If paused_at is 50 ms, a clock that counted
  // the pause would give at least 350 ms and fail against the limit of 300 ms, while a correct one
  // stays near 50 ms.
  EXPECT_LT (running, paused_at + 250 * CRV_MSECOND); // the pause did not count
}

TEST (Run, DeepPropertyWatchPostsChanges)
{
  Pipeline p ("fakesrc ! fakesink name=sink");
  // The watch is set on the pipeline, yet the change below is made on a child. The null name does
  // not narrow it to one property, and TRUE asks for the new value to be sent along.
  gulong id = crv_element_add_property_deep_notify_watch (p.element, nullptr, TRUE);
  CrvElement *sink = crv_bin_get_by_name (CRV_BIN (p.element), "sink");
  g_object_set (sink, "silent", FALSE, NULL);
  // No waiting is needed: the message is posted while the property is being set, so it is on the
  // bus already.
  CrvMessage *message = crv_bus_poll (p.bus, CRV_MESSAGE_PROPERTY_NOTIFY, 0);
  ASSERT_NE (message, nullptr);
  CrvObject *object = nullptr;
  const gchar *name = nullptr;
  const GValue *value = nullptr;
  crv_message_parse_property_notify (message, &object, &name, &value);
  // The parsed object, name and value are not released by this test, so they are checked before
  // the message is unreffed.
  EXPECT_EQ (object, CRV_OBJECT (sink));
  EXPECT_STREQ (name, "silent");
  ASSERT_NE (value, nullptr);
  EXPECT_FALSE (g_value_get_boolean (value));
  crv_message_unref (message);
  crv_element_remove_property_notify_watch (p.element, id);
  // Changing the property again once the watch is removed has to leave the bus without a
  // notification.
  g_object_set (sink, "silent", TRUE, NULL);
  EXPECT_EQ (crv_bus_poll (p.bus, CRV_MESSAGE_PROPERTY_NOTIFY, 0), nullptr);
  // The lookup by name returned a reference of its own, which is given back here.
  crv_object_unref (sink);
}

// The scripted source posts each kind from the chosen kind of source.
struct ScriptCase {
  const char *item;
  CrvMessageType type;
  const char *source; // "element", "pad", "object" or "none"
};

class ScriptedMessages : public ::testing::TestWithParam<ScriptCase> {};

TEST_P (ScriptedMessages, ArriveFromTheChosenSource)
{
  const ScriptCase &c = GetParam ();
  // For the first case this gives: scriptsrc name=s script="warning, at=buffer, buffer=2,
  // from=element" ! fakesink. The inner quotes keep the item, with its commas and spaces, together
  // as one property value.
  Pipeline p (std::string ("scriptsrc name=s script=\"") + c.item + ", from=" + c.source + "\" ! fakesink");
  crv_element_set_state (p.element, CRV_STATE_PLAYING);
  CrvMessage *message = p.wait_for (c.type);
  ASSERT_NE (message, nullptr) << c.item;
  CrvObject *src = CRV_MESSAGE_SRC (message);
  std::string source = c.source;
  // Pads and elements are objects too, so "object" has to rule both out. For "element" the name
  // "s" shows that it is the scripted source and not the pipeline or the sink.
  if (source == "none")
    EXPECT_EQ (src, nullptr);
  else if (source == "pad")
    EXPECT_TRUE (CRV_IS_PAD (src));
  else if (source == "object")
    EXPECT_TRUE (CRV_IS_OBJECT (src) && !CRV_IS_PAD (src) && !CRV_IS_ELEMENT (src));
  else
    EXPECT_STREQ (CRV_OBJECT_NAME (src), "s");
  crv_message_unref (message);
}

INSTANTIATE_TEST_SUITE_P (Script, ScriptedMessages, ::testing::Values (
    ScriptCase { "warning, at=buffer, buffer=2", CRV_MESSAGE_WARNING, "element" },
    ScriptCase { "info, at=state, state=PAUSED", CRV_MESSAGE_INFO, "pad" },
    ScriptCase { "tag, at=time, time=1000000", CRV_MESSAGE_TAG, "object" },
    ScriptCase { "buffering, percent=40", CRV_MESSAGE_BUFFERING, "none" },
    ScriptCase { "toc, chapters=2", CRV_MESSAGE_TOC, "element" },
    ScriptCase { "progress, type=1", CRV_MESSAGE_PROGRESS, "element" },
    ScriptCase { "request-state, target=NULL", CRV_MESSAGE_REQUEST_STATE, "element" },
    ScriptCase { "have-context, context-type=my.ctx", CRV_MESSAGE_HAVE_CONTEXT, "element" },
    ScriptCase { "property-notify, property=num-buffers", CRV_MESSAGE_PROPERTY_NOTIFY, "element" },
    ScriptCase { "clock-lost", CRV_MESSAGE_CLOCK_LOST, "element" },
    ScriptCase { "latency", CRV_MESSAGE_LATENCY, "element" },
    ScriptCase { "missing-plugin, name=foo", CRV_MESSAGE_ELEMENT, "element" },
    ScriptCase { "application, structure=app", CRV_MESSAGE_APPLICATION, "none" }));

// Each kind's parse function gives back what its constructor took.
TEST (Messages, ParseFunctionsReturnTheValues)
{
  CrvMessage *m = crv_message_new_buffering (nullptr, 42);
  gint percent = 0;
  crv_message_parse_buffering (m, &percent);
  EXPECT_EQ (percent, 42);
  crv_message_unref (m);

  m = crv_message_new_progress (nullptr, CRV_PROGRESS_TYPE_COMPLETE, "code", "text");
  CrvProgressType type;
  gchar *code = nullptr, *text = nullptr;
  // The strings come back as copies owned by the caller, so they are freed separately from the
  // message.
  crv_message_parse_progress (m, &type, &code, &text);
  EXPECT_EQ (type, CRV_PROGRESS_TYPE_COMPLETE);
  EXPECT_STREQ (code, "code");
  EXPECT_STREQ (text, "text");
  g_free (code);
  g_free (text);
  crv_message_unref (m);

  m = crv_message_new_request_state (nullptr, CRV_STATE_READY);
  CrvState state;
  crv_message_parse_request_state (m, &state);
  EXPECT_EQ (state, CRV_STATE_READY);
  crv_message_unref (m);

  GError *error = g_error_new_literal (CRV_STREAM_ERROR, CRV_STREAM_ERROR_DECODE, "bad");
  m = crv_message_new_warning_with_details (nullptr, error, "why", crv_structure_new ("details", "n", G_TYPE_INT, 1, NULL));
  g_error_free (error);
  GError *parsed = nullptr;
  gchar *debug = nullptr;
  crv_message_parse_warning (m, &parsed, &debug);
  EXPECT_TRUE (g_error_matches (parsed, CRV_STREAM_ERROR, CRV_STREAM_ERROR_DECODE));
  EXPECT_STREQ (debug, "why");
  // The details stay with the message and are not freed here, so they are read before it is
  // unreffed.
  ASSERT_NE (crv_message_get_details (m), nullptr);
  EXPECT_TRUE (crv_structure_has_name (crv_message_get_details (m), "details"));
  g_clear_error (&parsed);
  g_free (debug);
  crv_message_unref (m);

  // Two values under one tag must both survive the way through the message, giving a size of 2
  // with "b" at index 1. The message takes over the list, which is why tags is not unreffed here.
  CrvTagList *tags = crv_tag_list_new (CRV_TAG_TITLE, "a", CRV_TAG_TITLE, "b", NULL);
  m = crv_message_new_tag (nullptr, tags);
  CrvTagList *back = nullptr;
  crv_message_parse_tag (m, &back);
  ASSERT_NE (back, nullptr);
  EXPECT_EQ (crv_tag_list_get_tag_size (back, CRV_TAG_TITLE), 2u);
  gchar *second = nullptr;
  EXPECT_TRUE (crv_tag_list_get_string_index (back, CRV_TAG_TITLE, 1, &second));
  EXPECT_STREQ (second, "b");
  g_free (second);
  crv_tag_list_unref (back);
  crv_message_unref (m);

  EXPECT_STREQ (crv_message_type_get_name (CRV_MESSAGE_PROPERTY_NOTIFY), "property-notify");
  // The value is pinned as a number, so renumbering the type breaks this test. It has the top bit
  // set and lies above the range of a signed int, hence the unsigned cast and suffix.
  EXPECT_EQ ((guint) CRV_MESSAGE_PROPERTY_NOTIFY, 0x80000003u);
}

TEST (Tags, DateTimesAndTheirTexts)
{
  // A leap day with no time of day. The text form must give back the same date without inventing a
  // time.
  CrvDateTime *day = crv_date_time_new_from_iso8601_string ("2024-02-29");
  ASSERT_NE (day, nullptr);
  EXPECT_FALSE (crv_date_time_has_time (day));
  gchar *text = crv_date_time_to_iso8601_string (day);
  EXPECT_STREQ (text, "2024-02-29");
  g_free (text);
  crv_date_time_unref (day);
  CrvDateTime *moment = crv_date_time_new_from_iso8601_string ("2024-02-29T10:20:30+05:30");
  ASSERT_NE (moment, nullptr);
  EXPECT_TRUE (crv_date_time_has_time (moment));
  // An offset of +05:30 is given in hours: 5 + 30/60 = 5.5.
  EXPECT_FLOAT_EQ (crv_date_time_get_time_zone_offset (moment), 5.5f);
  EXPECT_EQ (crv_date_time_get_second (moment), 30);
  crv_date_time_unref (moment);
  // Text that is not a date gives null instead of some default date.
  EXPECT_EQ (crv_date_time_new_from_iso8601_string ("yesterday"), nullptr);
}

TEST (TestMedia, ReadsStreamsTagsTocAndEvents)
{
  // The two events are written out of order on purpose for the check below: time 20 comes first in
  // the text, then time 10.
  const char *text = CRV_TEST_MEDIA_HEADER "\n"
      "# a comment\n"
      "container, caps=\"video/quicktime\", duration=0:00:05.5, seekable=false, live=true\n"
      "tags, title=(string)\"The title\", datetime=(string)2020-01-02, image=(string)\"16:image/png, width=(int)4\"\n"
      "stream, id=a, caps=\"audio/x-raw, rate=(int)48000\", tags=\"taglist, language-code=(string)fr\"\n"
      "toc-entry, id=e, type=edition\n"
      "toc-entry, id=c, parent=e, type=chapter, start=(guint64)0, stop=(guint64)1000\n"
      "event, time=(guint64)20, kind=error, message=late\n"
      "event, time=(guint64)10, kind=buffering, percent=50\n";
  GError *error = nullptr;
  CrvTestMedia *media = crv_test_media_parse (text, strlen (text), &error);
  // The streamed text is evaluated only when the check fails, so the error, which is null on
  // success, is not read then.
  ASSERT_NE (media, nullptr) << error->message;
  EXPECT_EQ (media->duration, 5 * CRV_SECOND + CRV_SECOND / 2);
  EXPECT_FALSE (media->seekable);
  EXPECT_TRUE (media->live);
  ASSERT_EQ (media->streams->len, 1u);
  CrvDateTime *datetime = nullptr;
  EXPECT_TRUE (crv_tag_list_get_date_time (media->tags, CRV_TAG_DATE_TIME, &datetime));
  crv_date_time_unref (datetime);
  GList *entries = crv_toc_get_entries (media->toc);
  // The chapter names the edition as its parent, so it appears below it: one entry at the top and
  // one inside that.
  ASSERT_EQ (g_list_length (entries), 1u);
  EXPECT_EQ (g_list_length (crv_toc_entry_get_sub_entries (static_cast<CrvTocEntry *> (entries->data))), 1u);
  ASSERT_EQ (media->events->len, 2u);
  // The buffering event at time 10 comes first although it was written last, so events are kept in
  // order of time.
  EXPECT_STREQ (static_cast<CrvTestMediaEvent *> (g_ptr_array_index (media->events, 0))->kind, "buffering");
  // The written form reads back the same.
  gchar *written = crv_test_media_to_string (media);
  // The error is still null after the first successful parse, so it can be passed again; GLib
  // expects an unset error here.
  CrvTestMedia *again = crv_test_media_parse (written, strlen (written), &error);
  ASSERT_NE (again, nullptr) << written;
  EXPECT_EQ (again->duration, media->duration);
  EXPECT_EQ (again->events->len, 2u);
  CrvSample *image = nullptr;
  // The image was written as "16:image/png, ...", which stands for a sample with a buffer of 16
  // bytes and caps named image/png. Both have to survive being written and read again.
  ASSERT_TRUE (crv_tag_list_get_sample (again->tags, CRV_TAG_IMAGE, &image)) << written;
  EXPECT_EQ (crv_buffer_get_size (crv_sample_get_buffer (image)), 16u);
  EXPECT_TRUE (crv_structure_has_name (crv_caps_get_structure (crv_sample_get_caps (image), 0), "image/png"));
  crv_sample_unref (image);
  g_free (written);
  crv_test_media_free (again);
  crv_test_media_free (media);

  const char *bad = CRV_TEST_MEDIA_HEADER "\nstream, id=x\n";
  EXPECT_EQ (crv_test_media_parse (bad, strlen (bad), &error), nullptr);
  EXPECT_NE (std::string (error->message).find ("line 2"), std::string::npos);
  g_clear_error (&error);
}

} // namespace
