/* The player element's bus watch: reports, item changes, graph dumps and
 * the bookkeeping of streams and missing plugins. */
#include "crv-play.h"

#include <glib/gi18n-lib.h>
#include <string.h>

/* The largest start position in seconds whose nanoseconds fit a gint64. */
#define START_POSITION_MAX ((gdouble) (G_MAXINT64 / CRV_SECOND))

static void
next_or_quit (Player *play)
{
  if (!play_next (play)) {
    play_print ("%s\n", _("Reached end of play list."));
    g_main_loop_quit (play->main_loop);
  }
}

/* After a successful installation the same item is played again. */
static gboolean
retry_after_install (Player *play)
{
  if (play->missing_messages == NULL || !play_install_missing_plugins (play))
    return FALSE;
  play_print ("New plugins installed, trying again...\n");
  crv_element_set_state (play->player_element, CRV_STATE_NULL);
  /* play_next moves one item forward, so the index steps back first: with item 3 current it
     becomes 2, and play_next opens items[3] again. */
  g_atomic_int_add (&play->current_item, -1);
  play_next (play);
  return TRUE;
}

/* The position line is drawn once more, as the timer may be up to one interval behind, and the
   newline then keeps it on screen. With wait_on_eos the main loop simply runs on, and keys can
   still seek or change the item. */
static void
handle_eos (Player *play)
{
  play_timeout (play);
  play_print ("\n");
  if (!play_flags.wait_on_eos)
    next_or_quit (play);
}

static void
handle_error (Player *play, CrvMessage *msg)
{
  GError *err = NULL;
  gchar *dbg = NULL;

  /* The graph is dumped before the element goes to NULL further down, so that it shows the
     pipeline as it was when the error arrived. */
  play_dump (play, "crv-play.error");
  crv_message_parse_error (msg, &err, &dbg);
  crv_printerr ("ERROR %s for %s\n", play_or_null (err != NULL ? err->message : NULL),
      play_or_null (play_current_uri (play)));
  if (dbg != NULL)
    crv_printerr ("ERROR debug information: %s\n", dbg);
  g_clear_error (&err);
  g_free (dbg);

  crv_element_set_state (play->player_element, CRV_STATE_NULL);
  /* An error ends only the item: unless a plugin installation gives it another try, the playlist
     moves on, and the loop quits when no item is left. */
  if (!retry_after_install (play))
    next_or_quit (play);
}

static void
handle_warning (Player *play, CrvMessage *msg)
{
  GError *err = NULL;
  gchar *dbg = NULL;

  play_dump (play, "crv-play.warning");
  crv_message_parse_warning (msg, &err, &dbg);
  crv_printerr ("WARNING %s\n", play_or_null (err != NULL ? err->message : NULL));
  if (dbg != NULL)
    crv_printerr ("WARNING debug information: %s\n", dbg);
  g_clear_error (&err);
  g_free (dbg);
}

/* Pauses the element once when buffering starts and returns it to target_state at 100 percent.
   With reports of 40, 70 and 100, the first pauses, the second only redraws the line and the third
   resumes. Live pipelines keep their state, though the flag still follows the reports. */
static void
handle_buffering (Player *play, CrvMessage *msg)
{
  gint percent = 0;

  crv_message_parse_buffering (msg, &percent);
  if (!play->buffering)
    play_print ("\n");
  play_print ("%s %d%%  \r", _("Buffering..."), percent);

  if (percent == 100) {
    if (play->buffering) {
      play->buffering = FALSE;
      if (!play->live)
        crv_element_set_state (play->player_element, play->target_state);
    }
  } else if (!play->buffering) {
    /* target_state is left as it is, because this pause is not the user's; it tells the 100
       percent branch what to return to. */
    if (!play->live)
      crv_element_set_state (play->player_element, CRV_STATE_PAUSED);
    /* While this is set, play_timeout prints nothing, so the position does not overwrite the
       buffering line. */
    play->buffering = TRUE;
  }
}

static void
handle_clock_lost (Player *play)
{
  play_print (_("Clock lost, selecting a new one\n"));
  crv_element_set_state (play->player_element, CRV_STATE_PAUSED);
  crv_element_set_state (play->player_element, CRV_STATE_PLAYING);
}

static void
handle_async_done (Player *play)
{
  play_dump (play, "crv-play.async-done");
  play_print ("Prerolled.\r");
  /* An item can preroll although some of its streams lack a plugin, so the messages gathered so
     far are handled here as well as after an error. */
  retry_after_install (play);
  if (play->start_position > 0) {
    /* The limit is applied while the value is still a double, because converting a product too
       large for a gint64 is undefined. A start position of 90.5 becomes 90500000000. */
    gdouble seconds = MIN (play->start_position, START_POSITION_MAX);

    play_do_seek (play, (gint64) (seconds * CRV_SECOND), play->rate, play->trick_mode);
    /* The start position serves once. Zeroing it keeps later async-done messages, such as those of
       following items, from seeking again. */
    play->start_position = 0;
  }
}

static void
handle_request_state (Player *play, CrvMessage *msg)
{
  CrvState state;
  /* The path is a new string, released below; a message without a source gives NULL, which g_free
     accepts. */
  gchar *name = CRV_MESSAGE_SRC (msg) != NULL ? crv_object_get_path_string (CRV_MESSAGE_SRC (msg)) : NULL;

  crv_message_parse_request_state (msg, &state);
  play_print ("Setting state to %s as requested by %s...\n", crv_state_get_name (state), play_or_null (name));
  crv_element_set_state (play->player_element, state);
  g_free (name);
}

/* A window key name as the console would give it; NULL: no command. */
static const gchar *
navigation_key_text (Player *play, const gchar *key)
{
  /* These sequences must stay the same as those keyboard_cb compares with, as the two are matched
     by text. */
  static const gchar *const arrows[][2] = {
    {"Left", "\033[D"}, {"Right", "\033[C"}, {"Up", "\033[A"}, {"Down", "\033[B"},
  };

  for (gsize i = 0; i < G_N_ELEMENTS (arrows); i++)
    if (strcmp (key, arrows[i][0]) == 0)
      return arrows[i][1];
  /* Comparing five characters accepts the left and the right key, whose names continue after
     "Shift". The key itself is no command; it only sets the state that later keys are read with. */
  if (strncmp (key, "Shift", 5) == 0) {
    play->shift_held = TRUE;
    return NULL;
  }
  if (strcmp (key, "space") == 0 || strcmp (key, "Space") == 0)
    return " ";
  if (strcmp (key, "minus") == 0)
    return "-";
  if (strcmp (key, "plus") == 0 || (strcmp (key, "equal") == 0 && play->shift_held))
    return "+";
  /* A name of one character is its own text. It still belongs to the event, so the event must
     outlive the use of the result. */
  return strlen (key) > 1 ? NULL : key;
}

static void
handle_navigation_event (Player *play, CrvEvent *event)
{
  const gchar *key = NULL, *text;
  gint button = 0;
  gchar one[2] = "";

  switch (crv_navigation_event_get_type (event)) {
    case CRV_NAVIGATION_EVENT_KEY_PRESS:
      if (!crv_navigation_event_parse_key_event (event, &key))
        break;
      CRV_CAT_INFO_OBJECT (play_debug, NULL, "Key press: %s", key);
      text = navigation_key_text (play, key);
      if (text == NULL)
        break;
      if (strlen (text) == 1) {
        /* The case is taken from the tracked shift key and not from the name, since it selects the
           direction of track cycling: "a" with shift held becomes "A", the previous audio track.
           one starts zeroed, so its second byte ends the text. */
        one[0] = play->shift_held ? g_ascii_toupper (text[0]) : g_ascii_tolower (text[0]);
        text = one;
      }
      keyboard_cb (text, play);
      break;
    case CRV_NAVIGATION_EVENT_KEY_RELEASE:
      if (crv_navigation_event_parse_key_event (event, &key)) {
        CRV_CAT_INFO_OBJECT (play_debug, NULL, "Key release: %s", key);
        if (strncmp (key, "Shift", 5) == 0)
          play->shift_held = FALSE;
      }
      break;
    case CRV_NAVIGATION_EVENT_MOUSE_BUTTON_PRESS:
      crv_navigation_event_parse_mouse_button_event (event, &button, NULL, NULL);
      /* button starts at 0, which matches neither test. The two buttons seek by the same amounts
         as the right and left arrow keys. */
      if (button == 4)
        relative_seek (play, 0.08);
      else if (button == 5)
        relative_seek (play, -0.01);
      break;
    default:
      break;
  }
}

static void
handle_element (Player *play, CrvMessage *msg)
{
  gchar *description;
  CrvEvent *event = NULL;

  if (!crv_is_missing_plugin_message (msg)) {
    if (crv_navigation_message_get_type (msg) == CRV_NAVIGATION_MESSAGE_EVENT
        && crv_navigation_message_parse_event (msg, &event)) {
      handle_navigation_event (play, event);
      /* Released only after the handler is done, because the key names it works with belong to the
         event. */
      crv_event_unref (event);
    }
    return;
  }
  description = crv_missing_plugin_message_get_description (msg);
  play_print ("Missing plugin: %s\n", play_or_null (description));
  g_free (description);
  /* The list needs its own reference to outlast this callback. take_details or
     play_clear_missing_messages releases it. */
  play->missing_messages = g_list_prepend (play->missing_messages, crv_message_ref (msg));
}

/* Returns a string the caller frees. It can be NULL, for instance for a string value that holds
   NULL, so the caller prints it through play_or_null. */
static gchar *
value_text (const GValue *val)
{
  if (val == NULL)
    return g_strdup ("(no value)");
  if (G_VALUE_HOLDS_STRING (val))
    return g_value_dup_string (val);
  if (G_VALUE_TYPE (val) == CRV_TYPE_CAPS)
    return crv_caps_to_string (g_value_get_boxed (val));
  if (G_VALUE_TYPE (val) == CRV_TYPE_TAG_LIST)
    return crv_tag_list_to_string (g_value_get_boxed (val));
  return crv_value_serialize (val);
}

/* Reports the changes that the watch set up in play_new under the verbose setting posts. Only the
   two texts made here are freed. */
static void
handle_property_notify (CrvMessage *msg)
{
  const GValue *val;
  const gchar *name;
  CrvObject *obj;
  gchar *val_str, *obj_name;

  crv_message_parse_property_notify (msg, &obj, &name, &val);
  val_str = value_text (val);
  obj_name = obj != NULL ? crv_object_get_path_string (obj) : NULL;
  play_print ("%s: %s = %s\n", play_or_null (obj_name), play_or_null (name), play_or_null (val_str));
  g_free (obj_name);
  g_free (val_str);
}

static void
handle_stream_collection (Player *play, CrvMessage *msg)
{
  CrvStreamCollection *collection = NULL;

  crv_message_parse_stream_collection (msg, &collection);
  if (collection == NULL)
    return;
  g_mutex_lock (&play->streams_lock);
  if (play->collection != NULL)
    crv_object_unref (play->collection);
  /* The reference from the message moves into the player, so there is no unref here, unlike in
     handle_streams_selected. */
  play->collection = collection;
  g_mutex_unlock (&play->streams_lock);
}

static void
handle_streams_selected (Player *play, CrvMessage *msg)
{
  CrvStreamCollection *collection = NULL;
  guint len;

  crv_message_parse_streams_selected (msg, &collection);
  if (collection == NULL)
    return;

  g_mutex_lock (&play->streams_lock);
  /* This takes a reference of its own, and so the one received from the message is dropped at the
     end. */
  crv_object_replace ((CrvObject **) &play->collection, CRV_OBJECT (collection));
  /* All three are cleared first, so a kind of stream missing from the new selection ends up as
     NULL instead of keeping its old id. */
  g_clear_pointer (&play->audio_stream_id, g_free);
  g_clear_pointer (&play->video_stream_id, g_free);
  g_clear_pointer (&play->text_stream_id, g_free);
  len = crv_message_streams_selected_get_size (msg);
  for (guint i = 0; i < len; i++) {
    CrvStream *stream = crv_message_streams_selected_get_stream (msg, i);
    CrvStreamType type = crv_stream_get_stream_type (stream);
    const gchar *id = crv_stream_get_stream_id (stream);

    /* The types are tested as bits, and the first match decides. If two selected streams share a
       kind, the later one replaces the id. */
    if (type & CRV_STREAM_TYPE_AUDIO) {
      g_free (play->audio_stream_id);
      /* The id belongs to the stream, which is released at the end of the pass, so a copy is kept. */
      play->audio_stream_id = g_strdup (id);
    } else if (type & CRV_STREAM_TYPE_VIDEO) {
      g_free (play->video_stream_id);
      play->video_stream_id = g_strdup (id);
    } else if (type & CRV_STREAM_TYPE_TEXT) {
      g_free (play->text_stream_id);
      play->text_stream_id = g_strdup (id);
    } else {
      play_print ("Unknown stream type with stream-id %s\n", play_or_null (id));
    }
    crv_object_unref (stream);
  }
  crv_object_unref (collection);
  g_mutex_unlock (&play->streams_lock);
}

/* Runs on the main loop and is the one place where messages are handed to their handlers; types
   without a case are ignored. */
gboolean
play_bus_msg (CrvBus *bus, CrvMessage *msg, gpointer user_data)
{
  Player *play = user_data;

  (void) bus;
  /* The value is switched on as unsigned, and the labels that are cast below must match that type. */
  switch ((guint) CRV_MESSAGE_TYPE (msg)) {
    case CRV_MESSAGE_EOS:
      handle_eos (play);
      break;
    case CRV_MESSAGE_ERROR:
      handle_error (play, msg);
      break;
    case CRV_MESSAGE_WARNING:
      handle_warning (play, msg);
      break;
    case CRV_MESSAGE_BUFFERING:
      handle_buffering (play, msg);
      break;
    case CRV_MESSAGE_CLOCK_LOST:
      handle_clock_lost (play);
      break;
    case CRV_MESSAGE_ELEMENT:
      handle_element (play, msg);
      break;
    case CRV_MESSAGE_LATENCY:
      play_print ("Redistribute latency...\n");
      crv_bin_recalculate_latency (CRV_BIN (play->player_element));
      break;
    case CRV_MESSAGE_ASYNC_DONE:
      handle_async_done (play);
      break;
    case CRV_MESSAGE_REQUEST_STATE:
      handle_request_state (play, msg);
      break;
    case (guint) CRV_MESSAGE_PROPERTY_NOTIFY:
      handle_property_notify (msg);
      break;
    case (guint) CRV_MESSAGE_STREAM_COLLECTION:
      handle_stream_collection (play, msg);
      break;
    case (guint) CRV_MESSAGE_STREAMS_SELECTED:
      handle_streams_selected (play, msg);
      break;
    default:
      break;
  }
  /* TRUE keeps the watch installed. FALSE would remove it, and play_free would later remove a
     source that is gone. */
  return TRUE;
}
