/* The keyboard commands: one key text at a time, on the main loop. */
#include "crv-play.h"

#include <glib/gi18n-lib.h>
#include <math.h>
#include <string.h>

#define ESC "\033"
/* One twentieth, the same grid that play_change_volume rounds to, so one key press moves the
   volume by exactly one step. */
#define VOLUME_STEP 0.05

/* Used for the help text alone. A new command needs its entry here as well as its handling in
   handle_character or keyboard_cb. The arrows are written as UTF-8, three bytes for one character. */
static const struct {
  const gchar *key;
  const gchar *description;
} key_help[] = {
  {"space", "pause/unpause"},
  {"q or ESC", "quit"},
  {"> or n", "play next"},
  {"< or b", "play previous"},
  {"\342\206\222", "seek forward"},
  {"\342\206\220", "seek backward"},
  {"\342\206\221", "volume up"},
  {"\342\206\223", "volume down"},
  {"m", "toggle audio mute on/off"},
  {"+", "increase playback rate"},
  {"-", "decrease playback rate"},
  {"d", "change playback direction"},
  {"t", "enable/disable trick modes"},
  {"A/a", "change to previous/next audio track"},
  {"V/v", "change to previous/next video track"},
  {"S/s", "change to previous/next subtitle track"},
  {"0", "seek to beginning"},
  {"k", "show keyboard shortcuts"},
};

/* When play_next returns FALSE it has left the index alone, so the last item is still the current
   one while the loop ends. */
void
play_next_or_quit (Player *play)
{
  if (!play_next (play)) {
    play_print ("\n%s\n", _("Reached end of play list."));
    g_main_loop_quit (play->main_loop);
  }
}

static void
print_keyboard_help (void)
{
  glong width = 0;

  /* Widths are counted in characters, since bytes would count an arrow as three. The widest key,
     "q or ESC", gives 8. */
  for (gsize i = 0; i < G_N_ELEMENTS (key_help); i++)
    width = MAX (width, g_utf8_strlen (key_help[i].key, -1));

  play_print ("\n\n%s\n\n", _("Interactive mode - keyboard controls:"));
  for (gsize i = 0; i < G_N_ELEMENTS (key_help); i++) {
    play_print ("\t%s", key_help[i].key);
    /* The padding is printed as a field of its own because a printf width on the key would count
       bytes. An arrow gets 8 blanks and "q or ESC" gets 1, so the colons line up after 9 columns. */
    play_print ("%-*s: ", (int) (width - g_utf8_strlen (key_help[i].key, -1) + 1), "");
    play_print ("%s\n", key_help[i].description);
  }
  play_print ("\n");
}

static void
toggle_paused (Player *play)
{
  /* target_state holds what the user wants, even while the element is paused for buffering. During
     buffering only this wish changes; handle_buffering applies it at 100 percent. */
  play->target_state = play->target_state == CRV_STATE_PLAYING ? CRV_STATE_PAUSED : CRV_STATE_PLAYING;
  if (!play->buffering)
    crv_element_set_state (play->player_element, play->target_state);
  else if (play->target_state == CRV_STATE_PLAYING)
    play_print ("\nWill play as soon as buffering finishes)\n");
}

static void
toggle_mute (Player *play)
{
  CrvStreamVolume *volume = CRV_STREAM_VOLUME (play->player_element);
  gboolean muted = crv_stream_volume_get_mute (volume);

  crv_stream_volume_set_mute (volume, !muted);
  /* muted is the state before the switch, so the text names the opposite. The blanks printed next
     wipe what is left of the position line. */
  play_print (muted ? _("Mute: off") : _("Mute: on"));
  play_print ("                  \n");
}

/* Adds step to the current rate and then, with reverse, flips the sign. A step of 0.0 with reverse
   is a pure change of direction: 1.5 becomes -1.5. */
static void
relative_rate_change (Player *play, gdouble step, gboolean reverse)
{
  gdouble rate = play->rate + step;
  PlayTrickMode mode = play->trick_mode;

  if (reverse)
    rate = -rate;
  /* The marker goes into the local copy only; play->trick_mode keeps the plain mode, which
     next_trick_mode counts on. */
  if (play_flags.instant_rate_changes)
    mode += PLAY_TRICK_MODE_INSTANT_RATE;
  if (play_set_rate_and_trick_mode (play, rate, mode)) {
    play_print (_("Playback rate: %.2f"), rate);
    play_print ("                               \n");
  } else {
    play_print ("\n");
    play_print (_("Could not change playback rate to %.2f"), rate);
    play_print (".\n");
  }
}

/* Steps grow with the speed: 0.1 below 2.0, 0.5 below 4.0, then 1.0. A small negative rate is
   mirrored instead, so -0.1 becomes 0.1 and the rate never lands on zero. */
static void
rate_up (Player *play)
{
  gdouble rate = play->rate;

  if (rate > -0.2 && rate < 0.0)
    relative_rate_change (play, 0.0, TRUE);
  else if (ABS (rate) < 2.0)
    relative_rate_change (play, 0.1, FALSE);
  else if (ABS (rate) < 4.0)
    relative_rate_change (play, 0.5, FALSE);
  else
    relative_rate_change (play, 1.0, FALSE);
}

/* The limits include 2.0 and 4.0 here, unlike in rate_up, so that positive rates go down by the
   steps they came up: 2.5 to 2.0 to 1.9. Near zero the sign flips, 0.1 to -0.1. */
static void
rate_down (Player *play)
{
  gdouble rate = play->rate;

  if (rate > 0.0 && rate < 0.2)
    relative_rate_change (play, 0.0, TRUE);
  else if (ABS (rate) <= 2.0)
    relative_rate_change (play, -0.1, FALSE);
  else if (ABS (rate) <= 4.0)
    relative_rate_change (play, -0.5, FALSE);
  else
    relative_rate_change (play, -1.0, FALSE);
}

static const gchar *
trick_mode_description (PlayTrickMode mode)
{
  static const gchar *const descriptions[] = {
    "normal playback, trick modes disabled",
    "trick mode: default",
    "trick mode: default, no audio",
    "trick mode: key frames only",
    "trick mode: key frames only, no audio",
  };

  /* The mode is unsigned, so this one comparison covers every value outside the table. */
  return mode < G_N_ELEMENTS (descriptions) ? descriptions[mode] : "unknown trick mode";
}

/* After failed presses the count runs on; it wraps at 5 whatever it
 * reached, so it never climbs into the instant-rate marker. */
static void
next_trick_mode (Player *play)
{
  PlayTrickMode mode;

  play->trick_mode = (play->trick_mode + 1) % 5;
  mode = play->trick_mode;
  if (play_set_rate_and_trick_mode (play, play->rate, mode))
    play_print ("Rate: %.2f (%s)                      \n", play->rate, trick_mode_description (mode));
  else
    play_print ("\nCould not change trick mode to %s.\n", trick_mode_description (mode));
}

static void
log_key_bytes (const gchar *key_input)
{
  CRV_CAT_INFO_OBJECT (play_debug, NULL, "keyboard input:");
  /* The cast makes bytes from 128 up print as negative numbers whether or not plain char is
     signed; 0xE2 shows as -30. */
  for (const gchar *byte = key_input; *byte != '\0'; byte++)
    CRV_CAT_INFO_OBJECT (play_debug, NULL, "  code %3d", (gint) (gint8) *byte);
}

/* Returns FALSE for a character without a command, so that keyboard_cb logs it. */
static gboolean
handle_character (Player *play, gchar key)
{
  switch (key) {
    case ' ':
      toggle_paused (play);
      break;
    case 'q':
    case 'Q':
    /* A lone escape byte quits. Arrow keys begin with the same byte but arrive as longer texts,
       which keyboard_cb compares before they could get here. */
    case 27:
      g_main_loop_quit (play->main_loop);
      break;
    case '>':
    case 'n':
      play_next_or_quit (play);
      break;
    case '<':
    case 'b':
      play_prev (play);
      break;
    case '+':
      rate_up (play);
      break;
    case '-':
      rate_down (play);
      break;
    case 'd':
      relative_rate_change (play, 0.0, TRUE);
      break;
    case 't':
      next_trick_mode (play);
      break;
    case 'a':
    case 'A':
      /* The lower-case letter cycles forward and the capital backward, so the case of the key must
         survive up to this point. */
      play_cycle_track (play, PLAY_TRACK_AUDIO, key == 'a');
      break;
    case 'v':
    case 'V':
      play_cycle_track (play, PLAY_TRACK_VIDEO, key == 'v');
      break;
    case 's':
    case 'S':
      play_cycle_track (play, PLAY_TRACK_SUBTITLE, key == 's');
      break;
    case '0':
      play_do_seek (play, 0, play->rate, play->trick_mode);
      break;
    case 'k':
      print_keyboard_help ();
      break;
    case 'm':
      toggle_mute (play);
      break;
    default:
      return FALSE;
  }
  return TRUE;
}

/* Takes console input and, through handle_navigation_event, window keys as well. One-byte texts go
   to handle_character, the four arrow sequences are matched whole, and anything else is only
   logged. */
void
keyboard_cb (const gchar *key_input, gpointer user_data)
{
  Player *play = user_data;

  if (strlen (key_input) == 1) {
    if (!handle_character (play, key_input[0]))
      log_key_bytes (key_input);
  } else if (strcmp (key_input, ESC "[C") == 0) {
    /* The steps differ by direction: 8 percent of the seekable duration forward, 1 percent back. */
    relative_seek (play, 0.08);
  } else if (strcmp (key_input, ESC "[D") == 0) {
    relative_seek (play, -0.01);
  } else if (strcmp (key_input, ESC "[A") == 0) {
    play_change_volume (play, VOLUME_STEP);
  } else if (strcmp (key_input, ESC "[B") == 0) {
    play_change_volume (play, -VOLUME_STEP);
  } else {
    log_key_bytes (key_input);
  }
}
