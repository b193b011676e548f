/* Seeking the player element with a rate and a trick mode. */
#include "crv-play.h"

/* Sends seek events to the player element and updates play->rate and play->trick_mode only when
   one is accepted. play_do_seek does the sending, after asking whether the stream is seekable;
   play_set_rate_and_trick_mode hands it the current position and relative_seek a shifted one.
   trick_flags maps modes 1 to 4 to seek flags, and any other value to none. */
static CrvSeekFlags
trick_flags (PlayTrickMode mode)
{
  switch (mode) {
    case 1:
      return CRV_SEEK_FLAG_TRICKMODE;
    case 2:
      return CRV_SEEK_FLAG_TRICKMODE | CRV_SEEK_FLAG_TRICKMODE_NO_AUDIO;
    case 3:
      return CRV_SEEK_FLAG_TRICKMODE_KEY_UNITS;
    case 4:
      return CRV_SEEK_FLAG_TRICKMODE_KEY_UNITS | CRV_SEEK_FLAG_TRICKMODE_NO_AUDIO;
    default:
      return CRV_SEEK_FLAG_NONE;
  }
}

static gboolean
is_seekable (Player *play)
{
  CrvQuery *query = crv_query_new_seeking (CRV_FORMAT_TIME);
  gboolean seekable = FALSE;

  if (crv_element_query (play->player_element, query))
    crv_query_parse_seeking (query, NULL, &seekable, NULL, NULL);
  crv_query_unref (query);
  return seekable;
}

gboolean
play_do_seek (Player *play, gint64 pos, gdouble rate, PlayTrickMode mode)
{
  gboolean accepted = FALSE;
  CrvSeekFlags flags;
  CrvEvent *seek;

  if (!is_seekable (play))
    return FALSE;

  /* An instant change carries no position, so it is tried only when the direction stays the same:
     1.0 to 2.0 qualifies, 1.0 to -1.0 does not. If the element refuses it, the flushing seek below
     takes over. */
  if ((mode & PLAY_TRICK_MODE_INSTANT_RATE) && rate * play->rate > 0) {
    seek = crv_event_new_seek (rate, CRV_FORMAT_TIME, CRV_SEEK_FLAG_INSTANT_RATE_CHANGE,
        CRV_SEEK_TYPE_NONE, (gint64) CRV_CLOCK_TIME_NONE, CRV_SEEK_TYPE_NONE, (gint64) CRV_CLOCK_TIME_NONE);
    accepted = crv_element_send_event (play->player_element, seek);
  }
  if (!accepted) {
    flags = trick_flags (mode) | CRV_SEEK_FLAG_FLUSH
        | (play->accurate_seeks ? CRV_SEEK_FLAG_ACCURATE : CRV_SEEK_FLAG_KEY_UNIT);
    /* A negative rate makes pos the stop instead of the start: at 10 s the segment is 0 to 10 s. */
    if (rate >= 0)
      seek = crv_event_new_seek (rate, CRV_FORMAT_TIME, flags, CRV_SEEK_TYPE_SET, pos,
          CRV_SEEK_TYPE_SET, (gint64) CRV_CLOCK_TIME_NONE);
    else
      seek = crv_event_new_seek (rate, CRV_FORMAT_TIME, flags, CRV_SEEK_TYPE_SET, 0, CRV_SEEK_TYPE_SET, pos);
    if (!crv_element_send_event (play->player_element, seek))
      return FALSE;
  }
  play->rate = rate;
  play->trick_mode = mode & ~PLAY_TRICK_MODE_INSTANT_RATE;
  return TRUE;
}

gboolean
play_set_rate_and_trick_mode (Player *play, gdouble rate, PlayTrickMode mode)
{
  gint64 pos = -1;

  g_return_val_if_fail (rate != 0, FALSE);
  if (!crv_element_query_position (play->player_element, CRV_FORMAT_TIME, &pos))
    return FALSE;
  return play_do_seek (play, pos, rate, mode);
}

static gboolean
seekable_duration (Player *play, gint64 *duration)
{
  CrvQuery *query = crv_query_new_seeking (CRV_FORMAT_TIME);
  gboolean seekable = FALSE;

  *duration = -1;
  if (crv_element_query (play->player_element, query))
    crv_query_parse_seeking (query, NULL, &seekable, NULL, duration);
  crv_query_unref (query);
  return seekable && *duration > 0;
}

void
relative_seek (Player *play, gdouble percent)
{
  gint64 pos = -1, duration, step;

  g_return_if_fail (percent >= -1.0 && percent <= 1.0);
  if (!crv_element_query_position (play->player_element, CRV_FORMAT_TIME, &pos)
      || !seekable_duration (play, &duration)) {
    play_print ("\nCould not seek.\n");
    return;
  }
  step = (gint64) (duration * percent);
  /* In a 30 s stream 0.01 gives 0.3 s, raised to 1 s. The sign comes from percent, as a tiny step
     may have been cut to 0. */
  if (ABS (step) < CRV_SECOND)
    step = percent < 0 ? -CRV_SECOND : CRV_SECOND;
  pos += step;
  if (pos > duration) {
    play_next_or_quit (play);
    return;
  }
  play_do_seek (play, MAX (pos, 0), play->rate, play->trick_mode);
}
