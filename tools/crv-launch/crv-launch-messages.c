/* The two bus handlers of crv-launch-1.0. */

#include "crv-launch.h"

#include <glib/gi18n.h>

static void
dump_graph (const gchar *name)
{
  crv_debug_bin_to_dot_file_with_ts (CRV_BIN (launch_run.pipeline), CRV_DEBUG_GRAPH_SHOW_ALL, name);
}

/* Source kinds that the headers of --messages, TAG and TOC tell apart. */
typedef enum {
  SOURCE_NONE,
  SOURCE_ELEMENT,
  SOURCE_PAD,
  SOURCE_OBJECT,
} SourceKind;

/* An object that is neither element nor pad falls through to SOURCE_OBJECT, so a test for a
   further class has to come before the last return. */
static SourceKind
source_kind (CrvObject *src)
{
  if (src == NULL)
    return SOURCE_NONE;
  if (CRV_IS_ELEMENT (src))
    return SOURCE_ELEMENT;
  if (CRV_IS_PAD (src))
    return SOURCE_PAD;
  return SOURCE_OBJECT;
}

/* The pad's parent's name, "''" without a parent. */
static const gchar *
pad_parent_name (CrvObject *pad)
{
  CrvObject *parent = CRV_OBJECT_PARENT (pad);

  return parent != NULL ? launch_or_null (CRV_OBJECT_NAME (parent)) : "''";
}

/* Writes no newline: print_message_details continues the same line with the structure text. A pad
   "sink" in element "dec" is shown as "dec:sink". */
static void
print_message_header (CrvMessage *message)
{
  CrvObject *src = CRV_MESSAGE_SRC (message);
  guint32 seqnum = crv_message_get_seqnum (message);
  const gchar *kind = crv_message_type_get_name (CRV_MESSAGE_TYPE (message));

  switch (source_kind (src)) {
    case SOURCE_ELEMENT:
      crv_print (_("Got message #%u from element \"%s\" (%s): "),
          (guint) seqnum, launch_or_null (CRV_OBJECT_NAME (src)), kind);
      break;
    case SOURCE_PAD:
      crv_print (_("Got message #%u from pad \"%s:%s\" (%s): "),
          (guint) seqnum, pad_parent_name (src), launch_or_null (CRV_OBJECT_NAME (src)), kind);
      break;
    case SOURCE_OBJECT:
      crv_print (_("Got message #%u from object \"%s\" (%s): "),
          (guint) seqnum, launch_or_null (CRV_OBJECT_NAME (src)), kind);
      break;
    case SOURCE_NONE:
      crv_print (_("Got message #%u (%s): "), (guint) seqnum, kind);
      break;
  }
}

static void
print_message_details (CrvMessage *message)
{
  const CrvStructure *s = crv_message_get_structure (message);

  print_message_header (message);
  if (s != NULL) {
    gchar *text = crv_structure_to_string (s);

    crv_print ("%s\n", text);
    g_free (text);
  } else {
    crv_print ("no message details\n");
  }
}

/* Acts on errors and pipeline state changes, and passes every message on for launch_bus_watch to
   see as well. desired_state, interrupting and exit_status are shared with the watch's handlers
   and accessed atomically on both sides; keep it that way. buffering, in_progress, prerolled and
   eos_sent are plain fields that this handler leaves alone. */
CrvBusSyncReply
launch_bus_sync_handler (CrvBus *bus, CrvMessage *message, gpointer data)
{
  CrvElement *pipeline = data;

  (void) bus;

  switch (CRV_MESSAGE_TYPE (message)) {
    case CRV_MESSAGE_ERROR: {
      GError *err = NULL;
      gchar *debug = NULL;
      const CrvStructure *details;
      CrvObject *src = CRV_MESSAGE_SRC (message);

      dump_graph ("crv-launch.error");
      crv_message_parse_error (message, &err, &debug);
      if (src != NULL) {
        gchar *path = crv_object_get_path_string (src);

        crv_printerr (_("ERROR: from element %s: %s\n"), launch_or_null (path),
            err ? launch_or_null (err->message) : "(NULL)");
        g_free (path);
      } else {
        crv_printerr (_("ERROR: %s\n"), err ? launch_or_null (err->message) : "(NULL)");
      }
      if (debug != NULL)
        crv_printerr (_("Additional debug info:\n%s\n"), debug);
      details = crv_message_get_details (message);
      if (details != NULL) {
        gchar *text = crv_structure_to_string (details);

        crv_printerr (_("Details:\n%s\n"), text);
        g_free (text);
      }
      g_clear_error (&err);
      g_free (debug);

      /* A desired state still at PAUSED means the run had not yet moved on to playing, so the
         failure is reported as a failed preroll. Otherwise an error after an interrupt is
         explained as one met while waiting for EOS. */
      if (g_atomic_int_get (&launch_run.desired_state) == CRV_STATE_PAUSED)
        crv_printerr (_("ERROR: pipeline doesn't want to preroll.\n"));
      else if (g_atomic_int_get (&launch_run.interrupting))
        LAUNCH_PRINT (_("An error happened while waiting for EOS\n"));

      /* Set before the quit, so the failure is on record by the time the loop returns. */
      g_atomic_int_set (&launch_run.exit_status, 1);
      g_main_loop_quit (launch_run.loop);
      break;
    }
    case CRV_MESSAGE_STATE_CHANGED:
      /* Without this test a state change posted by a child element would dump a graph too. The old
         and new state names become part of the dump's name. */
      if (CRV_MESSAGE_SRC (message) == CRV_OBJECT (pipeline)) {
        CrvState old_state, new_state;
        gchar *name;

        crv_message_parse_state_changed (message, &old_state, &new_state, NULL);
        name = g_strdup_printf ("crv-launch.%s_%s",
            crv_state_get_name (old_state), crv_state_get_name (new_state));
        dump_graph (name);
        g_free (name);
      }
      break;
    default:
      break;
  }
  return CRV_BUS_PASS;
}

/* Quits the loop whether the stream ended by itself or through the EOS that handle_application
   sent; the extra line shows only with eos_on_shutdown. */
static void
handle_eos (CrvMessage *message)
{
  CrvObject *src = CRV_MESSAGE_SRC (message);

  LAUNCH_PRINT (_("Got EOS from element \"%s\".\n"), src ? launch_or_null (CRV_OBJECT_NAME (src)) : "(NULL)");
  if (launch_options.eos_on_shutdown)
    LAUNCH_PRINT (_("EOS received - stopping pipeline...\n"));
  g_main_loop_quit (launch_run.loop);
}

/* Unlike an error, a warning leaves the loop running and the exit status untouched. */
static void
handle_warning (CrvMessage *message)
{
  GError *err = NULL;
  gchar *debug = NULL;
  gchar *path = CRV_MESSAGE_SRC (message) ? crv_object_get_path_string (CRV_MESSAGE_SRC (message)) : NULL;

  dump_graph ("crv-launch.warning");
  crv_message_parse_warning (message, &err, &debug);
  LAUNCH_PRINT (_("WARNING: from element %s: %s\n"), launch_or_null (path), err ? launch_or_null (err->message) : "(NULL)");
  if (debug != NULL)
    LAUNCH_PRINT (_("Additional debug info:\n%s\n"), debug);
  g_clear_error (&err);
  g_free (debug);
  g_free (path);
}

/* Prints only the debug string; an info message without one produces no output. */
static void
handle_info (CrvMessage *message)
{
  GError *err = NULL;
  gchar *debug = NULL;

  crv_message_parse_info (message, &err, &debug);
  if (debug != NULL)
    LAUNCH_PRINT (_("INFO:\n%s\n"), debug);
  g_clear_error (&err);
  g_free (debug);
}

static void
handle_tag (CrvMessage *message)
{
  CrvObject *src = CRV_MESSAGE_SRC (message);
  CrvTagList *tags = NULL;
  gboolean missing = FALSE;

  /* The headers below go straight to crv_print, so quiet has to be tested here. */
  if (!launch_options.tags || launch_options.quiet)
    return;

  switch (source_kind (src)) {
    case SOURCE_ELEMENT:
      crv_print (_("FOUND TAG      : found by element \"%s\".\n"), launch_or_null (CRV_OBJECT_NAME (src)));
      break;
    case SOURCE_PAD:
      crv_print (_("FOUND TAG      : found by pad \"%s:%s\".\n"),
          pad_parent_name (src), launch_or_null (CRV_OBJECT_NAME (src)));
      break;
    case SOURCE_OBJECT:
      crv_print (_("FOUND TAG      : found by object \"%s\".\n"), launch_or_null (CRV_OBJECT_NAME (src)));
      break;
    case SOURCE_NONE:
      crv_print (_("FOUND TAG\n"));
      break;
  }

  crv_message_parse_tag (message, &tags);
  crv_tag_list_foreach (tags, launch_print_tag, &missing);
  crv_tag_list_unref (tags);

  /* A list that cannot hand out what it counts is broken: the run ends in
   * order, as after an error. */
  if (missing) {
    g_atomic_int_set (&launch_run.exit_status, 1);
    g_main_loop_quit (launch_run.loop);
  }
}

/* The buffering flag records that a fill is under way. With the run in PLAYING, 40% pauses the
   pipeline and sets the flag, 60% changes nothing more, and 100% clears it and resumes. With the
   run still in PAUSED, the flag makes handle_state_changed hold back playing, and 100% calls
   launch_go_to_playing. */
static void
handle_buffering (CrvMessage *message)
{
  gint percent;

  crv_message_parse_buffering (message, &percent);
  /* The carriage return makes the next figure overwrite this one; the two spaces wipe the
     leftovers when "100%" is followed by "5%". */
  LAUNCH_PRINT ("%s %d%%  \r", _("buffering..."), percent);

  if (launch_run.is_live)
    return;

  if (percent == 100) {
    launch_run.buffering = FALSE;
    if (g_atomic_int_get (&launch_run.desired_state) == CRV_STATE_PAUSED) {
      launch_go_to_playing ();
    } else if (g_atomic_int_get (&launch_run.desired_state) == CRV_STATE_PLAYING) {
      LAUNCH_PRINT (_("Done buffering, setting pipeline to PLAYING ...\n"));
      crv_element_set_state (launch_run.pipeline, CRV_STATE_PLAYING);
    }
  } else {
    /* Looks at the flag before it is set below, so only the first figure under 100 requests
       PAUSED. */
    if (!launch_run.buffering && g_atomic_int_get (&launch_run.desired_state) == CRV_STATE_PLAYING) {
      LAUNCH_PRINT (_("Buffering, setting pipeline to PAUSED ...\n"));
      crv_element_set_state (launch_run.pipeline, CRV_STATE_PAUSED);
    }
    launch_run.buffering = TRUE;
  }
}

static void
handle_state_changed (CrvMessage *message)
{
  CrvState new_state;

  if (CRV_MESSAGE_SRC (message) != CRV_OBJECT (launch_run.pipeline))
    return;

  crv_message_parse_state_changed (message, NULL, &new_state, NULL);
  /* PAUSED counts as preroll only while it is also the desired state, so later pauses for
     buffering or a lost clock return here. */
  if (g_atomic_int_get (&launch_run.desired_state) != CRV_STATE_PAUSED || new_state != CRV_STATE_PAUSED)
    return;

  /* Set before the checks, because handle_progress needs it to start playing when an operation
     ends after preroll. While buffering or progress is pending nothing is started here;
     handle_buffering or handle_progress does it later. */
  launch_run.prerolled = TRUE;
  LAUNCH_PRINT (_("Pipeline is PREROLLED ...\n"));
  if (launch_run.buffering)
    LAUNCH_PRINT (_("Prerolled, waiting for buffering to finish...\n"));
  else if (launch_run.in_progress)
    LAUNCH_PRINT (_("Prerolled, waiting for progress to finish...\n"));
  else
    launch_go_to_playing ();
}

static void
handle_clock_lost (void)
{
  LAUNCH_PRINT ("Clock lost, selecting a new one\n");
  /* The two requests must stay in this order, so that the run ends up playing. desired_state is
     not touched, so during playback the brief pause is not announced as a preroll. */
  crv_element_set_state (launch_run.pipeline, CRV_STATE_PAUSED);
  crv_element_set_state (launch_run.pipeline, CRV_STATE_PLAYING);
}

static void
handle_new_clock (CrvMessage *message)
{
  CrvClock *clock = NULL;

  crv_message_parse_new_clock (message, &clock);
  LAUNCH_PRINT ("New clock: %s\n", clock ? launch_or_null (CRV_OBJECT_NAME (clock)) : "NULL");
}

static void
handle_application (CrvMessage *message)
{
  const CrvStructure *s = crv_message_get_structure (message);

  if (s == NULL || !crv_structure_has_name (s, "CrvLaunchInterrupt"))
    return;

  LAUNCH_PRINT (_("Interrupt: Stopping pipeline ...\n"));
  /* Set before any EOS is sent, so an error raised while the pipeline drains is already explained
     as an error during the wait. */
  g_atomic_int_set (&launch_run.interrupting, TRUE);

  /* With eos_on_shutdown the first interrupt sends EOS and leaves the loop running until
     handle_eos quits it; a second one finds eos_sent set and quits at once. Without the option the
     first interrupt quits. */
  if (!launch_options.eos_on_shutdown) {
    g_main_loop_quit (launch_run.loop);
  } else if (!launch_run.eos_sent) {
    LAUNCH_PRINT (_("EOS on shutdown enabled -- Forcing EOS on the pipeline\n"));
    crv_element_send_event (launch_run.pipeline, crv_event_new_eos ());
    LAUNCH_PRINT (_("Waiting for EOS...\n"));
    launch_run.eos_sent = TRUE;
  } else {
    LAUNCH_PRINT (_("Interrupt while waiting for EOS - stopping pipeline...\n"));
    g_main_loop_quit (launch_run.loop);
  }
}

static void
handle_element (CrvMessage *message)
{
  const CrvStructure *s = crv_message_get_structure (message);
  const gchar *name;

  if (s == NULL || !crv_structure_has_name (s, "missing-plugin"))
    return;
  name = crv_structure_get_string (s, "name");
  LAUNCH_PRINT (_("Missing element: %s\n"), name != NULL ? name : "(no description)");
}

static void
handle_latency (void)
{
  LAUNCH_PRINT (_("Redistribute latency...\n"));
  crv_bin_recalculate_latency (CRV_BIN (launch_run.pipeline));
}

static void
handle_request_state (CrvMessage *message)
{
  CrvState state;
  gchar *path = CRV_MESSAGE_SRC (message) ? crv_object_get_path_string (CRV_MESSAGE_SRC (message)) : NULL;

  crv_message_parse_request_state (message, &state);
  LAUNCH_PRINT (_("Setting state to %s as requested by %s...\n"), crv_state_get_name (state), launch_or_null (path));
  /* The state goes to the pipeline as a whole, whichever object asked, and desired_state keeps its
     value. */
  crv_element_set_state (launch_run.pipeline, state);
  g_free (path);
}

static void
handle_progress (CrvMessage *message)
{
  CrvProgressType type;
  gchar *code = NULL, *text = NULL;

  crv_message_parse_progress (message, &type, &code, &text);
  /* START and CONTINUE hold back playing; COMPLETE, CANCELED and ERROR release it, so a failed
     operation does not block the run. Other types leave the flag as it was. */
  switch (type) {
    case CRV_PROGRESS_TYPE_START:
    case CRV_PROGRESS_TYPE_CONTINUE:
      launch_run.in_progress = TRUE;
      break;
    case CRV_PROGRESS_TYPE_COMPLETE:
    case CRV_PROGRESS_TYPE_CANCELED:
    case CRV_PROGRESS_TYPE_ERROR:
      launch_run.in_progress = FALSE;
      break;
    default:
      break;
  }
  LAUNCH_PRINT (_("Progress: (%s) %s\n"), launch_or_null (code), launch_or_null (text));
  g_free (code);
  g_free (text);

  /* Counterpart of the wait in handle_state_changed. If preroll came first, the start was left to
     this test; if progress ended first, prerolled is still FALSE and handle_state_changed goes on
     from there. */
  if (!launch_run.in_progress && launch_run.prerolled
      && g_atomic_int_get (&launch_run.desired_state) == CRV_STATE_PAUSED)
    launch_go_to_playing ();
}

static void
handle_toc (CrvMessage *message)
{
  CrvObject *src = CRV_MESSAGE_SRC (message);
  CrvToc *toc = NULL;
  gboolean updated;

  if (!launch_options.toc)
    return;

  /* A pad falls under the object header here and is shown without its parent's name, unlike in the
     tag header. */
  if (src == NULL)
    LAUNCH_PRINT (_("FOUND TOC\n"));
  else if (CRV_IS_ELEMENT (src))
    LAUNCH_PRINT (_("FOUND TOC      : found by element \"%s\".\n"), launch_or_null (CRV_OBJECT_NAME (src)));
  else
    LAUNCH_PRINT (_("FOUND TOC      : found by object \"%s\".\n"), launch_or_null (CRV_OBJECT_NAME (src)));

  crv_message_parse_toc (message, &toc, &updated);
  /* The entries belong to the table, so it is released only after the loop. */
  for (GList *l = crv_toc_get_entries (toc); l != NULL; l = l->next)
    launch_print_toc_entry (l->data, 0);
  crv_toc_unref (toc);
}

static void
handle_have_context (CrvMessage *message)
{
  CrvContext *context = NULL;
  CrvObject *src = CRV_MESSAGE_SRC (message);
  const CrvStructure *structure;
  gchar *text;

  crv_message_parse_have_context (message, &context);
  structure = crv_context_get_structure (context);
  /* Structure and type text are read from the context, so it is released last; a context without a
     structure has its NULL text passed through launch_or_null. */
  text = structure != NULL ? crv_structure_to_string (structure) : NULL;
  LAUNCH_PRINT (_("Got context from element '%s': %s=%s\n"),
      src ? launch_or_null (CRV_OBJECT_NAME (src)) : "(NULL)",
      launch_or_null (crv_context_get_context_type (context)), launch_or_null (text));
  g_free (text);
  crv_context_unref (context);
}

/* The caller frees the result with g_free, whichever branch made it. A string value is copied as
   it stands instead of being serialized, and one holding NULL yields NULL, so the caller has to
   allow for that. */
static gchar *
value_text (const GValue *value)
{
  if (value == NULL)
    return g_strdup ("(no value)");
  if (G_VALUE_HOLDS_STRING (value))
    return g_value_dup_string (value);
  if (G_VALUE_HOLDS (value, CRV_TYPE_CAPS))
    return crv_caps_to_string (crv_value_get_caps (value));
  if (CRV_VALUE_HOLDS_TAG_LIST (value))
    return crv_tag_list_to_string (g_value_get_boxed (value));
  if (G_VALUE_HOLDS (value, CRV_TYPE_STRUCTURE))
    return crv_structure_to_string (crv_value_get_structure (value));
  return crv_value_serialize (value);
}

static void
handle_property_notify (CrvMessage *message)
{
  CrvObject *object = NULL;
  const gchar *property = NULL;
  const GValue *value = NULL;
  gchar *path, *text;

  if (launch_options.quiet)
    return;

  crv_message_parse_property_notify (message, &object, &property, &value);
  /* Names must match in full, on any object: excluding "caps" leaves "current-caps" visible. The
     test comes before path and text are allocated, so this return has nothing to free. */
  if (property != NULL && launch_options.exclude != NULL
      && g_strv_contains ((const gchar * const *) launch_options.exclude, property))
    return;

  path = object ? crv_object_get_path_string (object) : NULL;
  text = value_text (value);
  crv_print ("%s: %s = %s\n", launch_or_null (path), launch_or_null (property), launch_or_null (text));
  g_free (text);
  g_free (path);
}

gboolean
launch_bus_watch (CrvBus *bus, CrvMessage *message, gpointer data)
{
  (void) bus;
  (void) data;

  /* Printed before the dispatch, so a message's details come ahead of whatever its handler prints. */
  if (launch_options.messages && !launch_options.quiet)
    print_message_details (message);

  switch (CRV_MESSAGE_TYPE (message)) {
    case CRV_MESSAGE_EOS:
      handle_eos (message);
      break;
    case CRV_MESSAGE_ERROR:
      /* Reported by the synchronous handler; its quit is lost when the
       * message came before the loop ran, so quit again here. */
      g_main_loop_quit (launch_run.loop);
      break;
    case CRV_MESSAGE_WARNING:
      handle_warning (message);
      break;
    case CRV_MESSAGE_INFO:
      handle_info (message);
      break;
    case CRV_MESSAGE_TAG:
      handle_tag (message);
      break;
    case CRV_MESSAGE_BUFFERING:
      handle_buffering (message);
      break;
    case CRV_MESSAGE_STATE_CHANGED:
      handle_state_changed (message);
      break;
    case CRV_MESSAGE_CLOCK_LOST:
      handle_clock_lost ();
      break;
    case CRV_MESSAGE_NEW_CLOCK:
      handle_new_clock (message);
      break;
    case CRV_MESSAGE_APPLICATION:
      handle_application (message);
      break;
    case CRV_MESSAGE_ELEMENT:
      handle_element (message);
      break;
    case CRV_MESSAGE_LATENCY:
      handle_latency ();
      break;
    case CRV_MESSAGE_REQUEST_STATE:
      handle_request_state (message);
      break;
    case CRV_MESSAGE_PROGRESS:
      handle_progress (message);
      break;
    case CRV_MESSAGE_TOC:
      handle_toc (message);
      break;
    case CRV_MESSAGE_HAVE_CONTEXT:
      handle_have_context (message);
      break;
    case CRV_MESSAGE_PROPERTY_NOTIFY:
      handle_property_notify (message);
      break;
    default:
      break;
  }
  /* By the GLib convention TRUE keeps the watch installed, even after a handler has asked the loop
     to quit. */
  return TRUE;
}
