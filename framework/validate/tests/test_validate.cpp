// The validation library's parts that programs rely on but cannot show
// one by one: reports from many threads, the capped result, the texts of
// structures and test-file variables, and a scenario's place on the bus.
#include <corvane/validate/validate.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Drives the library through its public calls against real elements and a real bus. The fixture
// initialises everything once and owns the elements behind the monitors; each test creates its own
// runner and releases its monitors and that runner itself. The report tests feed one runner from
// many monitors and compare what it kept with what was sent. The text tests need no runner, and
// the last one loads a scenario from a temporary file and reads the order of messages off the bus.
class Validate : public ::testing::Test {
protected:
  // The plugin path has to be in the environment before crv_init runs, and the validation library
  // starts after the core.
  static void SetUpTestSuite ()
  {
    g_setenv ("CRV_PLUGIN_SYSTEM_PATH", CRV_BUILTIN_PLUGIN_DIR, TRUE);
    crv_init (nullptr, nullptr);
    crv_validate_init ();
  }

  // A monitor of a new element of its own: a reporter with a name.
  CrvValidateMonitor *monitor (CrvValidateRunner *runner, const char *name)
  {
    CrvElement *element = crv_element_factory_make ("fakesink", name);
    // The fixture keeps the element until TearDown; the monitor returned belongs to the test,
    // which has to unref it.
    elements.push_back (element);
    return crv_validate_monitor_factory_create (CRV_OBJECT (element), runner, nullptr);
  }

  // Runs after the test body, so the elements outlive the monitors that the test has released.
  void TearDown () override
  {
    for (CrvElement *element : elements)
      crv_object_unref (element);
  }

  std::vector<CrvElement *> elements;
};

void
count_added (CrvValidateRunner *, CrvValidateReport *report, gpointer data)
{
  EXPECT_EQ (crv_validate_report_get_level (report), CRV_VALIDATE_REPORT_LEVEL_CRITICAL);
  // The handler can be called from several reporting threads at once, so a plain increment could
  // lose counts.
  g_atomic_int_inc (static_cast<gint *> (data));
}

TEST_F (Validate, ReportsFromManyThreadsAreKeptOncePerReporter)
{
  CrvValidateRunner *runner = crv_validate_runner_new ();
  gint added = 0;
  g_signal_connect (runner, "report-added", G_CALLBACK (count_added), &added);
  std::vector<CrvValidateMonitor *> monitors;
  // All monitors exist before the first thread starts; the threads only report.
  for (int i = 0; i < 8; i++)
    monitors.push_back (monitor (runner, ("sink" + std::to_string (i)).c_str ()));
  std::vector<std::thread> threads;
  for (CrvValidateMonitor *m : monitors)
    threads.emplace_back ([m] {
      // Makes 8 x 50 = 400 reports. Each reporter's first one is kept and its other 49 only raise
      // the repeat count.
      for (int n = 0; n < 50; n++)
        crv_validate_report (CRV_VALIDATE_REPORTER (m), CRV_VALIDATE_ISSUE_BUFFER_AFTER_EOS, "buffer %d", n);
    });
  // Joined before the checks, so the plain read of the counter below sees the final value.
  for (std::thread &t : threads)
    t.join ();
  EXPECT_EQ (added, 8);
  EXPECT_EQ (crv_validate_runner_get_reports_count (runner), 8u);
  GList *reports = crv_validate_runner_get_reports (runner);
  for (GList *l = reports; l; l = l->next) {
    EXPECT_EQ (crv_validate_report_get_repeats (static_cast<CrvValidateReport *> (l->data)), 49u);
    // The message is that of the first occurrence; repeats do not replace it.
    EXPECT_STREQ (crv_validate_report_get_message (static_cast<CrvValidateReport *> (l->data)), "buffer 0");
  }
  g_list_free_full (reports, (GDestroyNotify) crv_validate_report_unref);
  // The exit value counts the kept critical reports, 8, and not the 400 occurrences.
  EXPECT_EQ (crv_validate_runner_exit (runner, FALSE), 8);
  for (CrvValidateMonitor *m : monitors)
    g_object_unref (m);
  g_object_unref (runner);
}

TEST_F (Validate, ResultIsCappedAndWarningsDoNotCount)
{
  CrvValidateRunner *runner = crv_validate_runner_new ();
  std::vector<CrvValidateMonitor *> monitors;
  // A new monitor in each pass keeps the reports from being merged as repeats of one reporter.
  for (int i = 0; i < CRV_VALIDATE_RUNNER_RESULT_MAX + 50; i++) {
    CrvValidateMonitor *m = monitor (runner, nullptr);
    crv_validate_report (CRV_VALIDATE_REPORTER (m), CRV_VALIDATE_ISSUE_ERROR_ON_BUS, "error");
    crv_validate_report (CRV_VALIDATE_REPORTER (m), CRV_VALIDATE_ISSUE_WARNING_ON_BUS, "warning");
    monitors.push_back (m);
  }
  // The cap is on the result alone: both reports of each monitor are still kept.
  EXPECT_EQ (crv_validate_runner_get_reports_count (runner), 2u * (CRV_VALIDATE_RUNNER_RESULT_MAX + 50));
  EXPECT_EQ (crv_validate_runner_get_result (runner), CRV_VALIDATE_RUNNER_RESULT_MAX);
  for (CrvValidateMonitor *m : monitors)
    g_object_unref (m);
  g_object_unref (runner);
}

TEST_F (Validate, StructureLinesWithCommentsContinuationsAndErrors)
{
  GError *error = nullptr;
  // a line continued by "\" joins the next with a blank
  GList *structures = crv_validate_utils_structs_parse_from_text (
      "# a comment\n\ndescription, summary=\"two\\\n  lines\"\nseek, start=1.0;\n", &error);
  ASSERT_EQ (error, nullptr);
  ASSERT_EQ (g_list_length (structures), 2u);
  // The indentation of the continued line is dropped as well, which leaves a single blank between
  // the words.
  EXPECT_STREQ (crv_structure_get_string (static_cast<CrvStructure *> (structures->data), "summary"), "two lines");
  crv_validate_utils_structs_free (structures);

  EXPECT_EQ (crv_validate_utils_structs_parse_from_text ("a, x=1\n\nb, y=(int\n", &error), nullptr);
  ASSERT_NE (error, nullptr);
  EXPECT_NE (strstr (error->message, "line 3"), nullptr) << error->message;
  g_clear_error (&error);
}

TEST_F (Validate, VariablesAreExpandedInOnePass)
{
  CrvStructure *vars = crv_structure_from_string ("vars, a=(string)\"$(b)\", b=(string)x, n=(int)3", nullptr);
  CrvStructure *s = crv_structure_from_string (
      "meta, one=\"$(a)-$(b)\", args={ \"$(b)\", \"num=$(n)\" }, untouched=(int)1", nullptr);
  crv_validate_utils_expand_variables (s, vars, "test");
  // The value of a is itself the text "$(b)". It is inserted as it is and not expanded again,
  // while the $(b) written in the field becomes x.
  EXPECT_STREQ (crv_structure_get_string (s, "one"), "$(b)-x");
  gchar **args = crv_validate_utils_get_strv (s, "args");
  ASSERT_NE (args, nullptr);
  EXPECT_STREQ (args[0], "x");
  // Variables are expanded inside lists too, and the integer 3 is inserted as text.
  EXPECT_STREQ (args[1], "num=3");
  EXPECT_EQ (args[2], nullptr);
  g_strfreev (args);
  // A field that is neither a string nor a list of strings gives NULL.
  EXPECT_EQ (crv_validate_utils_get_strv (s, "untouched"), nullptr);
  // A plain string is returned as a list of one.
  gchar **one = crv_validate_utils_get_strv (s, "one");
  EXPECT_EQ (g_strv_length (one), 1u);
  g_strfreev (one);
  crv_structure_free (s);
  crv_structure_free (vars);
}

// A scenario ends the run after an end of stream by asking for NULL; that
// request comes after the end of stream on the bus, even when the main
// context runs while the end of stream is still being posted.
TEST_F (Validate, ScenarioRequestForNullFollowsTheEndOfStream)
{
  gchar *dir = g_dir_make_tmp ("crv-validate-XXXXXX", nullptr);
  std::string path = std::string (dir) + "/none.scenario";
  ASSERT_TRUE (g_file_set_contents (path.c_str (), "description, summary=\"no actions\"\n", -1, nullptr));
  // The variable is needed only while the monitor is created, as that is when the scenario is
  // made; it is unset right after so that later pipelines get none.
  g_setenv ("CRV_VALIDATE_SCENARIO", path.c_str (), TRUE);
  CrvElement *pipeline = crv_pipeline_new ("watched");
  CrvValidateRunner *runner = crv_validate_runner_new ();
  CrvValidateMonitor *watch = crv_validate_monitor_factory_create (CRV_OBJECT (pipeline), runner, nullptr);
  g_unsetenv ("CRV_VALIDATE_SCENARIO");
  CrvBus *bus = crv_element_get_bus (pipeline);
  // Connected after the monitor: runs last before the queueing.
  gulong id = g_signal_connect (bus, "sync-message::eos", G_CALLBACK (+[] (CrvBus *, CrvMessage *, gpointer) {
    // Runs everything pending while the end of stream is not yet queued. A scenario that had
    // already reacted to it would get its request onto the bus first, and the order checked below
    // would be reversed.
    while (g_main_context_iteration (nullptr, FALSE)) {
    }
  }), nullptr);

  crv_bus_post (bus, crv_message_new_eos (CRV_OBJECT (pipeline)));
  // Gives the scenario's answer to the queued end of stream the chance to run before the bus is
  // read.
  while (g_main_context_iteration (nullptr, FALSE)) {
  }
  std::vector<CrvMessageType> order;
  while (CrvMessage *message = crv_bus_pop_filtered (bus, (CrvMessageType) (CRV_MESSAGE_EOS | CRV_MESSAGE_REQUEST_STATE))) {
    order.push_back (CRV_MESSAGE_TYPE (message));
    crv_message_unref (message);
  }
  // Comparing the whole list also rules out a second request or a repeated end of stream.
  EXPECT_EQ (order, (std::vector<CrvMessageType> { CRV_MESSAGE_EOS, CRV_MESSAGE_REQUEST_STATE }));

  g_signal_handler_disconnect (bus, id);
  crv_object_unref (bus);
  g_object_unref (watch);
  crv_object_unref (pipeline);
  g_object_unref (runner);
  g_unlink (path.c_str ());
  g_rmdir (dir);
  g_free (dir);
}

} // namespace
