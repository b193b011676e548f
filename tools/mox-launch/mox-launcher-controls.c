/* The keyboard commands: pause, quit, seeks, rate steps and trick modes.
 * Every seek is flush and accurate; rate and trick mode change only once the
 * pipeline has taken a seek. */
#include "mox-launcher.h"

#include <string.h>

/* Turns key presses into changes of the launcher's pipeline. keyboard_cb is the entry point: it
   picks the command, and the seek, rate and trick mode commands all end in seek_with_rate, which
   sends the event and stores the rate and mode in launcher->priv. Later commands start from those
   stored values, so a seek keeps the current rate and a rate change keeps the current trick mode.
   Pausing goes by the stored target_state instead. */
#define SEEK_MIN_STEP CRV_SECOND

typedef struct {
  const gchar *name;
  CrvSeekFlags flags;
} TrickMode;

static const TrickMode trick_modes[] = {
  { "normal playback, trick modes disabled", 0 },
  { "trick mode: default", CRV_SEEK_FLAG_TRICKMODE },
  { "trick mode: default, no audio", CRV_SEEK_FLAG_TRICKMODE | CRV_SEEK_FLAG_TRICKMODE_NO_AUDIO },
  { "trick mode: key frames only", CRV_SEEK_FLAG_TRICKMODE_KEY_UNITS },
  { "trick mode: key frames only, no audio", CRV_SEEK_FLAG_TRICKMODE_KEY_UNITS | CRV_SEEK_FLAG_TRICKMODE_NO_AUDIO },
};

static const struct {
  const gchar *key;
  const gchar *description;
} help_rows[] = {
  { "space", "pause/unpause" },
  { "q or ESC", "quit" },
  { "\u2192", "seek forward" },
  { "\u2190", "seek backward" },
  { "+", "increase playback rate" },
  { "-", "decrease playback rate" },
  { "t", "enable/disable trick modes" },
  { "0", "seek to beginning" },
  { "k", "show keyboard shortcuts" },
};

/* Returns NULL for a number outside the table; seek_with_rate then adds no trick mode flags and
   trick_mode_name gives a fallback text. */
static const TrickMode *
trick_mode_of (gint mode)
{
  return mode >= 0 && mode < (gint) G_N_ELEMENTS (trick_modes) ? &trick_modes[mode] : NULL;
}

static const gchar *
trick_mode_name (gint mode)
{
  const TrickMode *known = trick_mode_of (mode);
  return known ? known->name : "unknown trick mode";
}

static CrvElement *
pipeline_of (MOXLauncher *launcher)
{
  return CRV_ELEMENT (launcher->priv->pipeline);
}

static gboolean
seek_with_rate (MOXLauncher *launcher, CrvClockTime position, gdouble rate, gint mode)
{
  const TrickMode *known = trick_mode_of (mode);
  CrvSeekFlags flags = (known ? known->flags : 0) | CRV_SEEK_FLAG_FLUSH | CRV_SEEK_FLAG_ACCURATE;
  CrvEvent *seek;

  /* Going backwards, the position is where the segment stops: at 10 s with rate -1.0 it covers 0
     to 10 s. Going forwards it is the start, and the stop is left open. */
  if (rate >= 0)
    seek = crv_event_new_seek (rate, CRV_FORMAT_TIME, flags, CRV_SEEK_TYPE_SET, (gint64) position,
        CRV_SEEK_TYPE_SET, (gint64) CRV_CLOCK_TIME_NONE);
  else
    seek = crv_event_new_seek (rate, CRV_FORMAT_TIME, flags, CRV_SEEK_TYPE_SET, 0, CRV_SEEK_TYPE_SET,
        (gint64) position);
  if (!crv_element_send_event (pipeline_of (launcher), seek))
    return FALSE;
  launcher->priv->rate = rate;
  launcher->priv->trick_mode = mode;
  return TRUE;
}

static gboolean
play_set_rate_and_trick_mode (MOXLauncher *launcher, gdouble rate, gint mode)
{
  gint64 position;

  /* A seek needs a rate other than 0, so that is refused before the pipeline is asked for
     anything, and the caller sees a failed change. */
  g_return_val_if_fail (rate != 0, FALSE);
  if (!crv_element_query_position (pipeline_of (launcher), CRV_FORMAT_TIME, &position))
    return FALSE;
  return seek_with_rate (launcher, (CrvClockTime) position, rate, mode);
}

static void
relative_seek (MOXLauncher *launcher, gdouble percent)
{
  gint64 position, duration;

  g_return_if_fail (percent >= -1.0 && percent <= 1.0);
  if (!crv_element_query_position (pipeline_of (launcher), CRV_FORMAT_TIME, &position)
      || !crv_element_query_duration (pipeline_of (launcher), CRV_FORMAT_TIME, &duration)) {
    crv_print ("\nCould not seek.\n");
    return;
  }
  gint64 step = (gint64) (duration * percent);
  /* Short timelines would otherwise hardly move: -0.01 of 200 s is 2 s back, but of 50 s only 0.5
     s, which becomes 1 s. The sign is taken from percent, as the step itself may have been cut to
     0. */
  if (ABS (step) < SEEK_MIN_STEP)
    step = percent >= 0 ? SEEK_MIN_STEP : -SEEK_MIN_STEP;
  gint64 target = position + step;
  /* Going past the end quits the application; landing exactly on the end still seeks. At the other
     end the target is held at 0. */
  if (target > duration) {
    crv_print ("\n%s\n", "Reached end of self list.");
    g_application_quit (G_APPLICATION (launcher));
    return;
  }
  seek_with_rate (launcher, (CrvClockTime) MAX (target, 0), launcher->priv->rate, launcher->priv->trick_mode);
}

/* The new rate is only a candidate until the seek is taken. On failure priv->rate keeps its old
   value, and the next press starts from there. */
static void
change_rate (MOXLauncher *launcher, gdouble step)
{
  gdouble rate = launcher->priv->rate + step;

  if (play_set_rate_and_trick_mode (launcher, rate, launcher->priv->trick_mode)) {
    crv_print ("Playback rate: %.2f", rate);
    crv_print ("                               \n");
  } else {
    crv_print ("\n");
    crv_print ("Could not change playback rate to %.2f", rate);
    crv_print (".\n");
  }
}

/* Steps grow with the size of the rate, whatever its sign: 1.5 goes up by 0.1, 2.0 by 0.5 and 4.0
   by 1.0. */
static gdouble
rate_step_up (gdouble rate)
{
  gdouble size = ABS (rate);
  return size < 2.0 ? 0.1 : size < 4.0 ? 0.5 : 1.0;
}

/* The limits belong to the smaller step here, unlike in rate_step_up, so that positive rates come
   back the way they went: 2.0 goes up to 2.5, 2.5 down to 2.0, and 2.0 then down by 0.1. */
static gdouble
rate_step_down (gdouble rate)
{
  gdouble size = ABS (rate);
  return size <= 2.0 ? -0.1 : size <= 4.0 ? -0.5 : -1.0;
}

/* A failed change keeps the raised value, so the next press goes on from it. */
static void
next_trick_mode (MOXLauncher *launcher)
{
  MOXLauncherPrivate *priv = launcher->priv;
  gint mode = ++priv->trick_mode == (gint) G_N_ELEMENTS (trick_modes) ? 0 : priv->trick_mode;
  const gchar *name = trick_mode_name (mode);

  if (play_set_rate_and_trick_mode (launcher, priv->rate, mode))
    crv_print ("Rate: %.2f (%s)                      \n", priv->rate, name);
  else
    crv_print ("\nCould not change trick mode to %s.\n", name);
}

static void
toggle_pause (MOXLauncher *launcher)
{
  MOXLauncherPrivate *priv = launcher->priv;

  /* Goes by the state last asked for, not the one the pipeline has reached, so a second press
     during a slow change still reverses the first. Any target other than PLAYING turns into
     PLAYING. */
  priv->target_state = priv->target_state == CRV_STATE_PLAYING ? CRV_STATE_PAUSED : CRV_STATE_PLAYING;
  crv_element_set_state (pipeline_of (launcher), priv->target_state);
}

static void
print_keyboard_help (void)
{
  glong width = 0;

  /* Counted in characters, not bytes: an arrow takes three bytes in UTF-8 but one column. */
  for (guint i = 0; i < G_N_ELEMENTS (help_rows); i++)
    width = MAX (width, g_utf8_strlen (help_rows[i].key, -1));
  crv_print ("\n\n%s\n\n", "Interactive mode - keyboard controls:");
  for (guint i = 0; i < G_N_ELEMENTS (help_rows); i++) {
    crv_print ("\t%s", help_rows[i].key);
    /* Prints only the padding, since a printf width on the key itself would count bytes. The
       widest key, "q or ESC", has 8 characters, so "+" gets 8 - 1 + 1 = 8 spaces and "q or ESC"
       gets 1. */
    crv_print ("%-*s: ", (gint) (width - g_utf8_strlen (help_rows[i].key, -1) + 1), "");
    crv_print ("%s\n", help_rows[i].description);
  }
  crv_print ("\n");
}

static void
log_unknown_input (const gchar *key_input)
{
  CRV_INFO ("keyboard input:");
  /* Logs byte by byte, so an escape sequence can be read: the up arrow "\033[A" gives 27, 91 and
     65. Bytes above 127 show as negative numbers. */
  for (const gchar *c = key_input; *c != '\0'; c++)
    CRV_INFO ("  code %3d", (gint) (signed char) *c);
}

void
keyboard_cb (const gchar *key_input, gpointer user_data)
{
  MOXLauncher *launcher = MOX_LAUNCHER (user_data);
  /* Only one-byte input becomes a command letter, in either case. Longer input turns into '\0',
     which matches no case, so an arrow key's sequence does not quit although it begins with the
     ESC byte 27. */
  gchar key = strlen (key_input) == 1 ? g_ascii_tolower (key_input[0]) : '\0';

  switch (key) {
    case 27:
    case 'q':
      g_application_quit (G_APPLICATION (launcher));
      return;
    case 'k':
      print_keyboard_help ();
      return;
    default:
      break;
  }
  /* before a pipeline exists or once it is gone, only those two answer */
  if (launcher->priv->pipeline == NULL)
    return;
  switch (key) {
    case ' ':
      toggle_pause (launcher);
      return;
    case '+':
      change_rate (launcher, rate_step_up (launcher->priv->rate));
      return;
    case '-':
      change_rate (launcher, rate_step_down (launcher->priv->rate));
      return;
    case '0':
      seek_with_rate (launcher, 0, launcher->priv->rate, launcher->priv->trick_mode);
      return;
    case 't':
      next_trick_mode (launcher);
      return;
    default:
      break;
  }
  /* Arrow keys arrive as three-byte sequences: "\033[C" is right and "\033[D" is left. The
     fractions are shares of the whole duration, not of the time left. */
  if (strcmp (key_input, "\033[C") == 0)
    relative_seek (launcher, 0.08);
  else if (strcmp (key_input, "\033[D") == 0)
    relative_seek (launcher, -0.01);
  else
    log_unknown_input (key_input);
}
