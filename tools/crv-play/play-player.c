/* The player: its element, moving between items and the position line. */
#include "crv-play.h"

#include <glib/gi18n-lib.h>
#include <math.h>
#include <string.h>

#define POSITION_INTERVAL_MS 100
/* Position texts are cut to "h:mm:ss.d". */
#define POSITION_TEXT_LENGTH 9
/* Twenty steps to the unit make 5 percent each, the size of a volume key press. */
#define VOLUME_STEPS_PER_UNIT 20.0
#define VOLUME_MAX 10.0

/* The sink given on the command line: a description with a blank is a bin
 * of several elements, else a factory name. NULL when it cannot be made. */
static CrvElement *
make_sink (const gchar *description)
{
  if (strchr (description, ' ') != NULL)
    return crv_parse_bin_from_description (description, TRUE, NULL);
  return crv_element_factory_make (description, NULL);
}

/* No description means the option was not given. If the sink cannot be made, the property stays
   unset and the element keeps its own choice. warning is a format that takes the description as
   its one argument. */
static void
set_sink (Player *play, const gchar *property, const gchar *description, const gchar *warning)
{
  CrvElement *sink;

  if (description == NULL)
    return;
  sink = make_sink (description);
  if (sink == NULL) {
    g_warning (warning, description);
    return;
  }
  g_object_set (play->player_element, property, sink, NULL);
}

static void
set_flags (Player *play, const gchar *text)
{
  GParamSpec *pspec = g_object_class_find_property (G_OBJECT_GET_CLASS (play->player_element), "flags");
  GValue value = G_VALUE_INIT;

  if (pspec == NULL) {
    crv_printerr ("Couldn't convert '%s' to playbin flags!\n", text);
    return;
  }
  /* The value gets the type the property itself declares, so the text is read as that type and can
     be set without conversion. */
  g_value_init (&value, pspec->value_type);
  if (crv_value_deserialize (&value, text))
    g_object_set_property (G_OBJECT (play->player_element), "flags", &value);
  else
    crv_printerr ("Couldn't convert '%s' to playbin flags!\n", text);
  g_value_unset (&value);
}

/* The streaming thread's hand-over to the next item. The index moves on
 * only if nobody moved it meanwhile, and never onto the playlist's end. */
static void
play_about_to_finish (CrvElement *playbin, gpointer user_data)
{
  Player *play = user_data;
  gint32 current = g_atomic_int_get (&play->current_item);
  gchar *name, *line;

  (void) playbin;
  if (current + 1 < 0 || (guint32) (current + 1) >= play->item_count)
    return;
  /* One attempt is enough: if the exchange fails, the main loop has just picked another item, and
     handing over the next one would override that choice. */
  if (!g_atomic_int_compare_and_exchange (&play->current_item, current, current + 1))
    return;
  /* One print: the main loop's position line must not land inside it. */
  name = play_display_name (play->items[current + 1]);
  line = g_strdup_printf (_("About to finish, preparing next title: %s"), name);
  play_print ("%s\n", line);
  g_free (line);
  g_free (name);
  /* Setting the URI is the whole hand-over. play_uri would take the element to READY and reset
     fields that belong to the main loop, while this runs on a streaming thread. */
  g_object_set (play->player_element, "uri", play->items[current + 1], NULL);
}

/* Takes ownership of items in every case: they are freed here if the element cannot be made, and
   by play_free otherwise. The settings are only read. Nothing plays until play_do_play is called. */
Player *
play_new (gchar **items, const PlayerSettings *settings)
{
  const gchar *factory = settings->use_playbin3 ? "playbin3" : "playbin";
  CrvElement *element = crv_element_factory_make (factory, "playbin");
  Player *play;
  CrvBus *bus;

  if (element == NULL) {
    g_strfreev (items);
    return NULL;
  }

  play = g_new0 (Player, 1);
  play->items = items;
  play->item_count = g_strv_length (items);
  /* One before the first item, so that the first play_next lands on index 0. */
  play->current_item = -1;
  /* Turns the floating reference of the new element into one the player owns, which play_free
     gives back. */
  play->player_element = crv_object_ref_sink (element);
  play->uses_playbin3 = settings->use_playbin3;
  g_mutex_init (&play->streams_lock);

  set_sink (play, "audio-sink", settings->audio_sink, "Couldn't create specified audio sink '%s'");
  set_sink (play, "video-sink", settings->video_sink, "Couldn't create specified video sink '%s'");
  if (settings->flags != NULL)
    set_flags (play, settings->flags);

  if (settings->verbose)
    play->property_watch = crv_element_add_property_deep_notify_watch (play->player_element, NULL, TRUE);

  play->main_loop = g_main_loop_new (NULL, FALSE);
  bus = crv_element_get_bus (play->player_element);
  play->bus_watch = crv_bus_add_watch (bus, play_bus_msg, play);
  crv_object_unref (bus);
  /* Without a timer the id stays 0, and play_free checks for that before removing the source. */
  if (!settings->no_position)
    play->position_timer = g_timeout_add (POSITION_INTERVAL_MS, play_timeout, play);

  play->target_state = CRV_STATE_PLAYING;
  play->gapless = settings->gapless;
  if (play->gapless)
    play->about_to_finish_handler = g_signal_connect (play->player_element, "about-to-finish",
        G_CALLBACK (play_about_to_finish), play);
  /* Makes play_uri go through the full state change for the first item even with instant_uri, as
     nothing is running yet that could switch over. */
  play->first_item = TRUE;

  if (play->uses_playbin3) {
    play->instant_uri = settings->instant_uri;
    g_object_set (play->player_element, "instant-uri", play->instant_uri, NULL);
  }

  /* -1.0 means no volume was given. play_change_volume expects a step, so the wanted volume is
     turned into its distance from 1.0: 0.5 gives a step of -0.5, which leads to 0.5 when the
     element starts at 1.0. */
  if (settings->volume != -1.0)
    play_change_volume (play, settings->volume - 1.0);

  play->rate = 1.0;
  play->trick_mode = 0;
  play->start_position = settings->start_position;
  play->accurate_seeks = settings->accurate_seeks;
  return play;
}

/* The list is reset to NULL, so this may be called again at any time, also when nothing was
   collected. */
void
play_clear_missing_messages (Player *play)
{
  g_list_free_full (play->missing_messages, (GDestroyNotify) crv_message_unref);
  play->missing_messages = NULL;
}

void
play_free (Player *play)
{
  if (play->property_watch != 0)
    crv_element_remove_property_notify_watch (play->player_element, play->property_watch);
  play_clear_missing_messages (play);
  /* Streaming has to stop before the rest is torn down, because play_about_to_finish runs on a
     streaming thread and reads the items and the index. */
  crv_element_set_state (play->player_element, CRV_STATE_NULL);
  if (play->about_to_finish_handler != 0)
    g_signal_handler_disconnect (play->player_element, play->about_to_finish_handler);
  crv_object_unref (play->player_element);
  g_source_remove (play->bus_watch);
  if (play->position_timer != 0)
    g_source_remove (play->position_timer);
  g_main_loop_unref (play->main_loop);
  g_strfreev (play->items);
  g_clear_object (&play->collection);
  g_free (play->audio_stream_id);
  g_free (play->video_stream_id);
  g_free (play->text_stream_id);
  /* Cleared only after the stream fields it guards are released. */
  g_mutex_clear (&play->streams_lock);
  g_free (play);
}

/* A file URI whose name cannot be made shows as the URI itself. */
gchar *
play_display_name (const gchar *uri)
{
  gchar *name = NULL;

  if (crv_uri_has_protocol (uri, "file"))
    name = g_filename_from_uri (uri, NULL, NULL);
  else if (crv_uri_has_protocol (uri, "pushfile"))
    name = g_filename_from_uri (uri + 4, NULL, NULL);
  return name != NULL ? name : g_strdup (uri);
}

/* NULL before the first item, when the index is -1. The string belongs to the playlist and must
   not be freed. */
const gchar *
play_current_uri (Player *play)
{
  gint32 current = g_atomic_int_get (&play->current_item);

  if (current < 0 || (guint32) current >= play->item_count)
    return NULL;
  return play->items[current];
}

void
play_dump (Player *play, const gchar *name)
{
  crv_debug_bin_to_dot_file_with_ts (CRV_BIN (play->player_element), CRV_DEBUG_GRAPH_SHOW_ALL, name);
}

/* Runs on the main loop to open an item. Normally the element goes down to READY, gets the URI and
   comes up through PAUSED to target_state; with instant_uri, from the second item on, only the URI
   is set and the state is left alone. */
void
play_uri (Player *play, const gchar *next_uri)
{
  gboolean instant = play->instant_uri && !play->first_item;
  gchar *name;

  if (!instant)
    crv_element_set_state (play->player_element, CRV_STATE_READY);
  /* Missing plugins, buffering and liveness belong to the item being left and must not carry over
     to the new one. */
  play_clear_missing_messages (play);
  play->buffering = FALSE;
  play->live = FALSE;

  name = play_display_name (next_uri);
  play_print (_("Now playing %s\n"), name);
  g_free (name);
  g_object_set (play->player_element, "uri", next_uri, NULL);

  if (!instant) {
    /* Going to PAUSED first shows what kind of item this is: without preroll it is live, and
       handle_buffering then leaves its state alone. */
    switch (crv_element_set_state (play->player_element, CRV_STATE_PAUSED)) {
      case CRV_STATE_CHANGE_ASYNC:
        play_print ("Prerolling...\r");
        break;
      case CRV_STATE_CHANGE_NO_PREROLL:
        play_print ("Pipeline is live.\n");
        play->live = TRUE;
        break;
      default:
        break;
    }
    /* A user who paused the previous item gets the next one paused too. */
    if (play->target_state != CRV_STATE_PAUSED)
      crv_element_set_state (play->player_element, play->target_state);
  }
  play->first_item = FALSE;
}

/* Moves from the index seen to the next one; the gapless hand-over may
 * move it too, so the step is a compare-and-swap. */
gboolean
play_next (Player *play)
{
  gint32 current;

  do {
    current = g_atomic_int_get (&play->current_item);
    if (current + 1 < 0 || (guint32) (current + 1) >= play->item_count)
      return FALSE;
  } while (!g_atomic_int_compare_and_exchange (&play->current_item, current, current + 1));
  /* The index is taken from the local value, not read again, since the gapless hand-over may
     already have moved the field on. */
  play_uri (play, play->items[current + 1]);
  return TRUE;
}

/* The mirror of play_next, with the same retry. At the first item it returns FALSE and the item
   goes on playing. */
gboolean
play_prev (Player *play)
{
  gint32 current;

  do {
    current = g_atomic_int_get (&play->current_item);
    if (current <= 0 || play->item_count < 2)
      return FALSE;
  } while (!g_atomic_int_compare_and_exchange (&play->current_item, current, current - 1));
  play_uri (play, play->items[current - 1]);
  return TRUE;
}

void
play_do_play (Player *play)
{
  CRV_CAT_INFO_OBJECT (play_debug, NULL, "Playlist:");
  for (guint32 i = 0; i < play->item_count; i++)
    CRV_CAT_DEBUG_OBJECT (play_debug, NULL, "%4u : %s", i, play->items[i]);

  /* An empty playlist ends here, as the loop would otherwise run with nothing to play. Otherwise
     the call blocks until a key or the end of the playlist quits the loop. */
  if (!play_next (play))
    return;
  g_main_loop_run (play->main_loop);
}

/* "h:mm:ss.d" of a media time, "99:99:99." without a value. */
static gchar *
position_text (gint64 time)
{
  gchar *text = g_strdup_printf ("%" CRV_TIME_FORMAT, CRV_TIME_ARGS ((CrvClockTime) time));

  /* A time of 62.3 seconds is formatted as "0:01:02.300000000" and cut to "0:01:02.3". */
  if (strlen (text) > POSITION_TEXT_LENGTH)
    text[POSITION_TEXT_LENGTH] = '\0';
  return text;
}

/* Draws the position line for the timer, and directly from handle_eos. It always returns TRUE, as
   FALSE would remove the timer. */
gboolean
play_timeout (gpointer user_data)
{
  Player *play = user_data;
  gint64 pos = -1, dur = -1;
  const gchar *paused = _("Paused");
  gchar *status, *pos_text, *dur_text;

  /* Nothing after the last line, once the loop is told to end. */
  if (play->buffering || !g_main_loop_is_running (play->main_loop))
    return TRUE;

  crv_element_query_position (play->player_element, CRV_FORMAT_TIME, &pos);
  crv_element_query_duration (play->player_element, CRV_FORMAT_TIME, &dur);
  /* Without a position there is nothing to show, while a missing duration is still printed, as the
     text for no value. */
  if (pos < 0)
    return TRUE;

  if (play->target_state == CRV_STATE_PAUSED)
    status = g_strdup (paused);
  else
    status = g_strnfill (g_utf8_strlen (paused, -1), ' ');
  pos_text = position_text (pos);
  dur_text = position_text (dur);
  play_print ("%s / %s %s\r", pos_text, dur_text, status);
  g_free (pos_text);
  g_free (dur_text);
  g_free (status);
  return TRUE;
}

/* The volume in twentieths of the cubic scale. Clamped before it is turned
 * into a count, so that no volume the element reports can overflow it. */
void
play_change_volume (Player *play, gdouble step)
{
  CrvStreamVolume *volume = CRV_STREAM_VOLUME (play->player_element);
  gdouble cur = crv_stream_volume_get_volume (volume, CRV_STREAM_VOLUME_FORMAT_CUBIC);
  gdouble wanted = CLAMP (cur + step, 0.0, VOLUME_MAX);
  /* Rounding to whole steps keeps repeated changes from drifting: 0.98 plus 0.05 is 1.03, or 20.6
     steps, which becomes 21 steps and so 1.05. */
  gdouble new_volume = round (wanted * VOLUME_STEPS_PER_UNIT) / VOLUME_STEPS_PER_UNIT;

  crv_stream_volume_set_volume (volume, CRV_STREAM_VOLUME_FORMAT_CUBIC, new_volume);
  play_print (_("Volume: %.0f%%"), new_volume * 100);
  play_print ("                  \n");
}
