/* crv-play-1.0: plays a playlist of files and URIs one after the other. */
#include "crv-play.h"

#include <glib/gi18n-lib.h>
#include <locale.h>
#include <math.h>
#include <stdlib.h>

#include "crv-compat-cmdline.h"
#include "crv-compat-timer.h"
#include "crv-play-kb.h"

/* On by default, because --no-missing-plugin-installation is a reversed flag that can only switch
   it off. */
PlayFlags play_flags = { .missing_plugin_installation = TRUE };
CrvDebugCategory *play_debug;

static guint timer_period;

/* Prints nothing with --quiet. The text is formatted first and then passed on through "%s", so a
   percent sign in a file name or title is not read as a format a second time. */
void
play_print (const gchar *format, ...)
{
  va_list args;
  gchar *text;

  if (play_flags.quiet)
    return;
  va_start (args, format);
  text = g_strdup_vprintf (format, args);
  va_end (args);
  if (*text != '\0')
    crv_print ("%s", text);
  g_free (text);
}

const gchar *
play_or_null (const gchar *text)
{
  return text != NULL ? text : "(NULL)";
}

static void
request_timer_precision (void)
{
  timer_period = crv_compat_time_request_precision ();
  if (timer_period != 0)
    crv_println (_("Use Windows high-resolution clock, precision: %u ms\n"), timer_period);
}

static void
release_timer_precision (void)
{
  if (timer_period != 0)
    crv_compat_time_end_period (timer_period);
  timer_period = 0;
}

/* --volume and --start-position: a value that is not a finite number is an
 * option error, as no volume or position can be made of it. An option not
 * given keeps its default. */
static gboolean
parse_finite (const gchar *option, const gchar *value, gdouble *target, GError **error)
{
  gchar *end = NULL;
  gdouble number;

  /* The target is left untouched, so volume stays at -1.0 and the start position at 0 when the
     option is missing. */
  if (value == NULL)
    return TRUE;
  /* Reads a decimal point whatever the user's locale, which setlocale has made active; strtod
     would expect a comma in some of them. */
  number = g_ascii_strtod (value, &end);
  /* The whole text must be a number: an empty value or "abc" leaves end at the start, and "10s"
     leaves it at the "s". */
  if (end == value || *end != '\0') {
    g_set_error (error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE,
        _("Cannot parse double value “%s” for %s"), value, option);
    return FALSE;
  }
  /* "inf" and "nan" parse without complaint, and "1e999" overflows to infinity; all three are
     turned away here. */
  if (!isfinite (number)) {
    g_set_error (error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE,
        _("Value “%s” for %s is not a finite number"), value, option);
    return FALSE;
  }
  *target = number;
  return TRUE;
}

/* Static, so that the option table can store into it directly and the defaults hold for options
   not given. */
static PlayerSettings settings = { .volume = -1.0, .use_playbin3 = TRUE };

static void
print_version (void)
{
  gchar *version = crv_version_string ();

  g_print ("%s version %s\n", g_get_prgname (), "1.29.2");
  g_print ("%s\n", version);
  g_print ("%s\n", "Unknown package origin");
  g_free (version);
}

/* Has the signature atexit requires. Removing the handler also stops and joins the key thread; a
   second call finds no reader and only clears the callback again. */
static void
remove_key_handler (void)
{
  crv_play_kb_set_key_handler (NULL, NULL);
}

static void
print_usage (void)
{
  crv_printerr (_("Usage: %s FILE1|URI1 [FILE2|URI2] [FILE3|URI3] ..."), PLAY_PROGRAM_NAME);
  crv_printerr ("\n\n");
  crv_printerr ("%s\n\n", _("You must provide at least one filename or URI to play."));
}

/* Returns the exit code and leaves the word array to main. The option parser edits that array in
   place, so main's pointer still frees whatever remains. */
static int
real_main (char **argv)
{
  /* interactive starts TRUE because --no-interactive is a reversed flag. */
  gboolean verbose = FALSE, print_version_flag = FALSE, shuffle = FALSE, interactive = TRUE;
  gboolean use_playbin2 = FALSE, use_playbin3 = FALSE, no_position = FALSE;
  gchar *audio_sink = NULL, *video_sink = NULL, *flags = NULL, *playlist_file = NULL;
  gchar **filenames = NULL, *volume_text = NULL, *start_position_text = NULL;
  const GOptionEntry options[] = {
    {"verbose", 'v', 0, G_OPTION_ARG_NONE, &verbose,
        N_("Output status information and property notifications"), NULL},
    {"flags", 0, 0, G_OPTION_ARG_STRING, &flags,
        N_("Control playback behaviour setting playbin 'flags' property"), NULL},
    {"version", 0, 0, G_OPTION_ARG_NONE, &print_version_flag,
        N_("Print version information and exit"), NULL},
    {"videosink", 0, 0, G_OPTION_ARG_STRING, &video_sink,
        N_("Video sink to use (default is autovideosink)"), NULL},
    {"audiosink", 0, 0, G_OPTION_ARG_STRING, &audio_sink,
        N_("Audio sink to use (default is autoaudiosink)"), NULL},
    {"gapless", 0, 0, G_OPTION_ARG_NONE, &settings.gapless,
        N_("Enable gapless playback"), NULL},
    {"instant-uri", 0, 0, G_OPTION_ARG_NONE, &settings.instant_uri,
        N_("Enable instantaneous uri changes (only with playbin3)"), NULL},
    {"shuffle", 0, 0, G_OPTION_ARG_NONE, &shuffle,
        N_("Shuffle playlist"), NULL},
    {"no-interactive", 0, G_OPTION_FLAG_REVERSE, G_OPTION_ARG_NONE, &interactive,
        N_("Disable interactive control via the keyboard"), NULL},
    {"volume", 0, 0, G_OPTION_ARG_STRING, &volume_text,
        N_("Volume"), NULL},
    {"start-position", 's', 0, G_OPTION_ARG_STRING, &start_position_text,
        N_("Start position in seconds."), NULL},
    {"accurate-seeks", 'a', 0, G_OPTION_ARG_NONE, &settings.accurate_seeks,
        N_("Enable accurate seeking"), NULL},
    {"playlist", 0, 0, G_OPTION_ARG_FILENAME, &playlist_file,
        N_("Playlist file containing input media files"), NULL},
    {"instant-rate-changes", 'i', 0, G_OPTION_ARG_NONE, &play_flags.instant_rate_changes,
        N_("Use the experimental instant-rate-change flag when changing rate"), NULL},
    {"quiet", 'q', 0, G_OPTION_ARG_NONE, &play_flags.quiet,
        N_("Do not print any output (apart from errors)"), NULL},
    {"use-playbin3", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_NONE, &use_playbin3,
        N_("Use playbin3 pipeline (default)"), NULL},
    {"use-playbin2", 0, 0, G_OPTION_ARG_NONE, &use_playbin2,
        N_("Use playbin2 pipeline"), NULL},
    {"wait-on-eos", 0, 0, G_OPTION_ARG_NONE, &play_flags.wait_on_eos,
        N_("Keep showing the last frame on EOS until quit or playlist change command (gapless is ignored)"), NULL},
    {"no-position", 0, 0, G_OPTION_ARG_NONE, &no_position,
        N_("Do not print current position of pipeline"), NULL},
    {"no-missing-plugin-installation", 0, G_OPTION_FLAG_REVERSE, G_OPTION_ARG_NONE,
        &play_flags.missing_plugin_installation, N_("Disable missing plugin installation"), NULL},
    {G_OPTION_REMAINING, 0, 0, G_OPTION_ARG_FILENAME_ARRAY, &filenames, NULL, NULL},
    {NULL}
  };
  GOptionContext *ctx;
  GError *err = NULL;
  GPtrArray *playlist;
  Player *play;

  setlocale (LC_ALL, "");
  bindtextdomain (PLAY_TEXT_DOMAIN, CRV_LOCALEDIR);
  bind_textdomain_codeset (PLAY_TEXT_DOMAIN, "UTF-8");
  textdomain (PLAY_TEXT_DOMAIN);

  g_set_prgname (PLAY_PROGRAM_NAME);
  /* Set before parsing, which also handles the framework's own option group, so that its start-up
     can see them. */
  g_setenv ("CRV_GL_XINITTHREADS", "1", TRUE);
  g_setenv ("CRV_XINITTHREADS", "1", TRUE);

  ctx = g_option_context_new ("FILE1|URI1 [FILE2|URI2] [FILE3|URI3] ...");
  g_option_context_add_main_entries (ctx, options, PLAY_TEXT_DOMAIN);
  g_option_context_add_group (ctx, crv_init_get_option_group ());
  /* The steps are chained with ||, so the first failure skips the rest and err is set at most
     once. */
  if (!g_option_context_parse_strv (ctx, &argv, &err)
      || !parse_finite ("--volume", volume_text, &settings.volume, &err)
      || !parse_finite ("--start-position", start_position_text, &settings.start_position, &err)) {
    crv_printerr ("Error initializing: %s\n", play_or_null (err != NULL ? err->message : NULL));
    g_clear_error (&err);
    g_option_context_free (ctx);
    return 1;
  }
  g_option_context_free (ctx);
  g_free (volume_text);
  g_free (start_position_text);

  /* playbin3 is used unless --use-playbin2 was given. */
  settings.use_playbin3 = !use_playbin2;
  CRV_DEBUG_CATEGORY_INIT (play_debug, "play", 0, "crv-play");

  if (print_version_flag) {
    print_version ();
    return 0;
  }

  /* Waiting on the last frame and moving on without a gap exclude each other; waiting wins,
     whatever the order of the options. */
  if (play_flags.wait_on_eos)
    settings.gapless = FALSE;

  playlist = play_playlist_new ();
  /* An unreadable playlist file is reported but does not end the program, since names on the
     command line may still give something to play. err is cleared for that reason. */
  if (playlist_file != NULL && !play_playlist_add_file (playlist, playlist_file, &err)) {
    crv_printerr ("Could not read playlist: %s\n", play_or_null (err->message));
    g_clear_error (&err);
  }
  g_free (playlist_file);

  /* Usage is shown only when neither source gave an entry. */
  if (playlist->len == 0 && (filenames == NULL || filenames[0] == NULL)) {
    print_usage ();
    g_ptr_array_unref (playlist);
    return 1;
  }

  /* Command line names go after those of the playlist file: a file listing a and b plus the
     argument c plays a, b, c unless shuffled. */
  for (guint i = 0; filenames != NULL && filenames[i] != NULL; i++) {
    CRV_CAT_LOG_OBJECT (play_debug, NULL, "command line argument: %s", filenames[i]);
    play_playlist_add (playlist, filenames[i]);
  }
  g_strfreev (filenames);

  /* Has to happen before the NULL below is added, or the terminator could land in the middle and
     cut the list short. */
  if (shuffle)
    play_playlist_shuffle (playlist);
  /* Ends the list, because the player receives a bare string array without a length. */
  g_ptr_array_add (playlist, NULL);

  settings.audio_sink = audio_sink;
  settings.video_sink = video_sink;
  settings.verbose = verbose;
  settings.flags = flags;
  settings.no_position = no_position;
  /* Freeing with FALSE releases only the wrapper; the array and its strings go to play_new and are
     not freed here. The sink names and flags are freed right after the call, so the player must
     not use those pointers later. */
  play = play_new ((gchar **) g_ptr_array_free (playlist, FALSE), &settings);
  g_free (audio_sink);
  g_free (video_sink);
  g_free (flags);
  if (play == NULL) {
    crv_printerr ("Failed to create 'playbin' element. Check your Corvane installation.\n");
    return 1;
  }

  request_timer_precision ();

  /* Without a usable terminal the program still plays, only without keys. The player is the
     callback's data, so the handler must be removed before the player is freed. */
  if (interactive) {
    if (crv_play_kb_set_key_handler (keyboard_cb, play)) {
      play_print (_("Press 'k' to see a list of keyboard shortcuts.\n"));
      /* Covers an exit() during playback, which would bypass the removal further down. */
      atexit (remove_key_handler);
    } else {
      play_print ("Interactive keyboard handling in terminal not available.\n");
    }
  }

  play_do_play (play);

  /* keys still queued must not reach a freed player */
  if (interactive)
    remove_key_handler ();
  release_timer_precision ();
  play_free (play);

  play_print ("\n");
  /* Comes last, once the player and its framework objects are gone. */
  crv_deinit ();
  return 0;
}

/* Kept apart from real_main so that the words are freed in one place, whichever return real_main
   takes. */
int
main (int argc, char *argv[])
{
  gchar **words = crv_compat_get_command_line (argc, argv);
  int code = real_main (words);

  g_strfreev (words);
  return code;
}
