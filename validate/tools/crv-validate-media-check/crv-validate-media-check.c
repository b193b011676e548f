/* crv-validate-media-check-1.0: analyses one medium under the validation
 * library's monitors and prints its description, writes it to a file or
 * compares it with a stored one; ends with the test result. */
#include <corvane/corvane.h>
#include <corvane/validate/validate.h>
#include <locale.h>

#define PROGRAM_NAME "crv-validate-media-check-1.0"

/* Filled by the option parser. The two strings are owned here and stay NULL when their option is
   absent, which check() reads as "not asked for". */
typedef struct {
  gchar *output_file;
  gchar *expected_file;
  gboolean full;
  gboolean skip_parsers;
} Options;

/* Works after a failed or partial parse too, because g_free() ignores NULL and main() starts from
   a zeroed struct. */
static void
options_clear (Options *options)
{
  g_free (options->output_file);
  g_free (options->expected_file);
}

/* GLib copies the entry array, so it may live on this stack frame, but the copies keep pointers
   into *o. The Options must therefore stay in place until the context has been parsed. */
static GOptionContext *
make_context (Options *o)
{
  const GOptionEntry entries[] = {
    { "output-file", 'o', 0, G_OPTION_ARG_FILENAME, &o->output_file, "The output file to store the results", NULL },
    { "full", 'f', 0, G_OPTION_ARG_NONE, &o->full, "Fully analyze the file frame by frame", NULL },
    { "expected-results", 'e', 0, G_OPTION_ARG_FILENAME, &o->expected_file,
      "Path to file containing the expected results (or the last results found) for comparison with new results",
      NULL },
    { "skip-parsers", 's', 0, G_OPTION_ARG_NONE, &o->skip_parsers, "Do not plug a parser after demuxer.", NULL },
    { NULL, 0, 0, 0, NULL, NULL, NULL }
  };
  GOptionContext *context = g_option_context_new ("[URI]");
  g_option_context_set_summary (context,
      "Analyzes a media file and writes the results to stdout or a file. Can also compare the results found with "
      "another results file for identifying regressions. The monitoring lib from crv-validate will be enabled "
      "during the tests to identify issues with the corvane elements involved with the media file's container "
      "and codec types");
  g_option_context_add_main_entries (context, entries, NULL);
  return context;
}

/* Describes the medium and stores or compares the description; the status
 * before the runner's result. */
static gint
check (CrvValidateRunner *runner, const gchar *uri, const Options *options, CrvValidateMediaDescriptor **expected,
    CrvValidateMediaDescriptor **found)
{
  gboolean full = options->full;
  if (options->expected_file) {
    CrvValidateMediaDescriptorParser *parser =
        crv_validate_media_descriptor_parser_new (runner, options->expected_file, NULL);
    if (parser == NULL) {
      crv_validate_printf (NULL, "Could not parse file: %s\n", options->expected_file);
      return 1;
    }
    *expected = CRV_VALIDATE_MEDIA_DESCRIPTOR (parser);
    /* A reference with frame information can only be matched by an equally detailed analysis, so
       it switches on the full mode even without --full. This is why the reference is parsed before
       the writer flags are put together. */
    if (!full && crv_validate_media_descriptor_has_frame_info (*expected))
      full = TRUE;
  }
  CrvValidateMediaDescriptorWriterFlags flags = CRV_VALIDATE_MEDIA_DESCRIPTOR_WRITER_FLAGS_HANDLE_GLOGS;
  if (full)
    flags |= CRV_VALIDATE_MEDIA_DESCRIPTOR_WRITER_FLAGS_FULL;
  if (options->skip_parsers)
    flags |= CRV_VALIDATE_MEDIA_DESCRIPTOR_WRITER_FLAGS_NO_PARSER;
  CrvValidateMediaDescriptorWriter *writer =
      crv_validate_media_descriptor_writer_new_discover (runner, uri, flags, NULL);
  if (writer == NULL) {
    crv_validate_printf (NULL, "Could not discover file: %s\n", uri);
    return 1;
  }
  *found = CRV_VALIDATE_MEDIA_DESCRIPTOR (writer);
  /* Storing comes before comparing, so with both options given the new results are on disk even
     when the comparison fails. A failed write returns 1 and skips the comparison. */
  if (options->output_file && !crv_validate_media_descriptor_writer_write (writer, options->output_file))
    return 1;
  /* With a reference the outcome is the comparison alone. The description is printed only when
     there is none, whether or not it was also written to a file. */
  if (*expected)
    return crv_validate_media_descriptors_compare (*expected, *found) ? 0 : 1;
  gchar *text = crv_validate_media_descriptor_writer_serialize (writer);
  crv_validate_printf (NULL, "Media info:\n%s\n", text);
  g_free (text);
  return 0;
}

/* Accepts NULL, since check() may stop before it has made one or both descriptors. The reports are
   purged while the descriptor is still alive, and then the reference held by main() is dropped. */
static void
release_descriptor (CrvValidateMediaDescriptor *descriptor)
{
  if (descriptor == NULL)
    return;
  crv_validate_reporter_purge_reports (CRV_VALIDATE_REPORTER (descriptor));
  g_object_unref (descriptor);
}

int
main (int argc, char *argv[])
{
  Options options = { 0 };
  GError *error = NULL;

  setlocale (LC_ALL, "");
  g_set_prgname (PROGRAM_NAME);
  GOptionContext *context = make_context (&options);
  /* Parsing runs before crv_init() with only this program's entries and GLib's own help option, so
     GLib rejects other options as unknown here. */
  if (!g_option_context_parse (context, &argc, &argv, &error)) {
    g_printerr ("Error initializing: %s\n", error->message);
    g_error_free (error);
    g_option_context_free (context);
    options_clear (&options);
    return 1;
  }
  crv_init (&argc, &argv);
  crv_validate_init ();

  gint status;
  /* The count includes the program name, so 2 means exactly one URI. Otherwise the help goes to
     stderr and the status is 1 without a runner being made. The context is freed inside each
     branch because the help text is built from it. */
  if (argc != 2) {
    gchar *help = g_option_context_get_help (context, FALSE, NULL);
    g_printerr ("%s\n", help);
    g_free (help);
    g_option_context_free (context);
    status = 1;
  } else {
    g_option_context_free (context);
    crv_validate_spin_on_fault_signals ();
    CrvValidateRunner *runner = crv_validate_runner_new ();
    CrvValidateMediaDescriptor *expected = NULL, *found = NULL;
    /* The runner's result is added to this status, so the test passes only if the sum is 0. A
       failed comparison (1) with a runner result of 0 gives 1. */
    status = check (runner, argv[1], &options, &expected, &found);
    if (runner)
      status += crv_validate_runner_exit (runner, TRUE);
    /* The descriptors were created with the runner, so they are released before it. */
    release_descriptor (expected);
    release_descriptor (found);
    g_clear_object (&runner);
  }
  options_clear (&options);
  crv_validate_printf (NULL, "\n=======> Test %s (Return value: %i)\n\n", status != 0 ? "FAILED" : "PASSED", status);
  crv_validate_deinit ();
  crv_deinit ();
  return status;
}
