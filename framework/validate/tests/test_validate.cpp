// The validation library's parts that programs rely on but cannot show
// one by one: reports from many threads, the capped result, and the
// texts of structures and test-file variables.
#include <corvane/validate/validate.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class Validate : public ::testing::Test {
protected:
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
    elements.push_back (element);
    return crv_validate_monitor_factory_create (CRV_OBJECT (element), runner, nullptr);
  }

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
  g_atomic_int_inc (static_cast<gint *> (data));
}

TEST_F (Validate, ReportsFromManyThreadsAreKeptOncePerReporter)
{
  CrvValidateRunner *runner = crv_validate_runner_new ();
  gint added = 0;
  g_signal_connect (runner, "report-added", G_CALLBACK (count_added), &added);
  std::vector<CrvValidateMonitor *> monitors;
  for (int i = 0; i < 8; i++)
    monitors.push_back (monitor (runner, ("sink" + std::to_string (i)).c_str ()));
  std::vector<std::thread> threads;
  for (CrvValidateMonitor *m : monitors)
    threads.emplace_back ([m] {
      for (int n = 0; n < 50; n++)
        crv_validate_report (CRV_VALIDATE_REPORTER (m), CRV_VALIDATE_ISSUE_BUFFER_AFTER_EOS, "buffer %d", n);
    });
  for (std::thread &t : threads)
    t.join ();
  EXPECT_EQ (added, 8);
  EXPECT_EQ (crv_validate_runner_get_reports_count (runner), 8u);
  GList *reports = crv_validate_runner_get_reports (runner);
  for (GList *l = reports; l; l = l->next) {
    EXPECT_EQ (crv_validate_report_get_repeats (static_cast<CrvValidateReport *> (l->data)), 49u);
    EXPECT_STREQ (crv_validate_report_get_message (static_cast<CrvValidateReport *> (l->data)), "buffer 0");
  }
  g_list_free_full (reports, (GDestroyNotify) crv_validate_report_unref);
  EXPECT_EQ (crv_validate_runner_exit (runner, FALSE), 8);
  for (CrvValidateMonitor *m : monitors)
    g_object_unref (m);
  g_object_unref (runner);
}

TEST_F (Validate, ResultIsCappedAndWarningsDoNotCount)
{
  CrvValidateRunner *runner = crv_validate_runner_new ();
  std::vector<CrvValidateMonitor *> monitors;
  for (int i = 0; i < CRV_VALIDATE_RUNNER_RESULT_MAX + 50; i++) {
    CrvValidateMonitor *m = monitor (runner, nullptr);
    crv_validate_report (CRV_VALIDATE_REPORTER (m), CRV_VALIDATE_ISSUE_ERROR_ON_BUS, "error");
    crv_validate_report (CRV_VALIDATE_REPORTER (m), CRV_VALIDATE_ISSUE_WARNING_ON_BUS, "warning");
    monitors.push_back (m);
  }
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
  EXPECT_STREQ (crv_structure_get_string (s, "one"), "$(b)-x");
  gchar **args = crv_validate_utils_get_strv (s, "args");
  ASSERT_NE (args, nullptr);
  EXPECT_STREQ (args[0], "x");
  EXPECT_STREQ (args[1], "num=3");
  EXPECT_EQ (args[2], nullptr);
  g_strfreev (args);
  EXPECT_EQ (crv_validate_utils_get_strv (s, "untouched"), nullptr);
  gchar **one = crv_validate_utils_get_strv (s, "one");
  EXPECT_EQ (g_strv_length (one), 1u);
  g_strfreev (one);
  crv_structure_free (s);
  crv_structure_free (vars);
}

} // namespace
