/* scriptsrc: a source of small timed buffers that posts scripted messages
 * of any kind at a chosen buffer, state or time, from a chosen kind of
 * source object, and that can refuse a state change or play live. Times
 * run on a timer thread of their own, so they come while preroll holds
 * the streaming thread. */
#include "testmedia.h"
#include "timer.h"

#include <string.h>

/* Parses the script into items on start and posts each item's message when its trigger comes:
   ss_create matches buffer numbers, ss_change_state matches states, and a timer thread handles
   times. These paths meet in post_item, which picks the source object and has make_message build
   the message. Settings are read under the object lock, most of them once in ss_start, the buffer
   duration and the refused transition at each use. Items live from ss_start to ss_stop, and the
   timer that points into them must stop before they are freed. */
enum {
  PROP_0, PROP_SCRIPT, PROP_NUM_BUFFERS, PROP_BUFFER_DURATION, PROP_IS_LIVE, PROP_FAIL_STATE, N_PROPS
};
/* Slot 0 stays NULL, because GObject property IDs start at 1. */
static GParamSpec *properties[N_PROPS];

/* AT_BUFFER is also what a missing or unknown "at" gives. */
typedef enum { AT_BUFFER, AT_STATE, AT_TIME } When;

/* One parsed script entry, which owns its structure. All trigger fields are filled in, but only
   the one that "when" selects is compared. */
typedef struct {
  CrvStructure *fields; /* the item: its name is the message kind */
  When when;
  /* Counted from 0, which is also the value when the script names none: such an item is posted
     before the first buffer. */
  gint buffer;
  /* CRV_STATE_VOID_PENDING when the script names no state or an unknown one. */
  CrvState state;
  CrvClockTime time;
} Item;

struct _CrvScriptSrc {
  CrvBaseSrc parent;
  /* settings, with the object lock */
  gchar *script;
  gint num_buffers;
  /* Read again for every buffer, so a change takes effect while the source runs. */
  CrvClockTime buffer_duration;
  gboolean is_live;
  /* Names a whole transition, such as "READY->PAUSED"; NULL refuses nothing. */
  gchar *fail_state;
  /* run, from READY to PAUSED on */
  GPtrArray *items; /* Item* */
  /* Number of the buffer about to be made; it goes up only after that buffer's items are posted. */
  gint buffer_index;
  TestTimer *timer;
};

G_DEFINE_TYPE (CrvScriptSrc, crv_script_src, CRV_TYPE_BASE_SRC)

static CrvStaticPadTemplate src_template = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS ("application/x-crv-script"));

static void
item_free (gpointer data)
{
  Item *item = data;
  crv_structure_free (item->fields);
  g_free (item);
}

/* Compares with each state's name, ignoring case. CRV_STATE_VOID_PENDING stands for NULL or an
   unknown name, so that each caller can choose its own default. */
static CrvState
state_from_name (const gchar *name)
{
  for (CrvState state = CRV_STATE_NULL; state <= CRV_STATE_PLAYING; state++)
    if (name && g_ascii_strcasecmp (name, crv_state_get_name (state)) == 0)
      return state;
  return CRV_STATE_VOID_PENDING;
}

/* Items are structures separated by ";" outside quotes. */
static GPtrArray *
parse_script (const gchar *script, GError **error)
{
  /* One bad item fails the whole script: the array and the items read so far are freed and NULL is
     returned. A NULL or blank script is no failure and gives an empty array. */
  GPtrArray *items = g_ptr_array_new_with_free_func (item_free);
  GString *current = g_string_new (NULL);
  gboolean quoted = FALSE;
  /* Has no end condition because the closing '\0' must pass through the body too: it completes the
     last item, which therefore needs no ";" after it. */
  for (const gchar *c = script ? script : "";; c++) {
    /* A quote after a backslash belongs to the text and does not toggle. The test against script
       keeps c[-1] from reading before the first character. */
    if (*c == '"' && (c == script || c[-1] != '\\'))
      quoted = !quoted;
    /* In error, message="a;b"; eos the first ";" is inside quotes and is kept as text, while the
       second ends the item, so two items result. */
    if (*c != '\0' && (*c != ';' || quoted)) {
      g_string_append_c (current, *c);
      continue;
    }
    /* Trims the GString's own buffer without updating its length, which the truncate below sets
       right. */
    gchar *text = g_strstrip (current->str);
    /* Blank pieces are passed over, so a trailing ";" or ";;" does no harm. */
    if (*text) {
      CrvStructure *fields = crv_structure_from_string (text, NULL);
      if (fields == NULL) {
        /* The error must be set before current is freed, as text points into it. */
        g_set_error (error, CRV_RESOURCE_ERROR, CRV_RESOURCE_ERROR_SETTINGS, "script item \"%s\" does not parse", text);
        g_string_free (current, TRUE);
        g_ptr_array_unref (items);
        return NULL;
      }
      Item *item = g_new0 (Item, 1);
      item->fields = fields;
      const gchar *at = crv_structure_get_string (fields, "at");
      /* Anything but "state" or "time", a missing field included, means a buffer trigger. */
      item->when = g_strcmp0 (at, "state") == 0 ? AT_STATE : g_strcmp0 (at, "time") == 0 ? AT_TIME : AT_BUFFER;
      crv_structure_get_int (fields, "buffer", &item->buffer);
      item->state = state_from_name (crv_structure_get_string (fields, "state"));
      guint64 time = 0;
      crv_structure_get_uint64 (fields, "time", &time);
      /* A time stored as a plain int is picked up as well; a negative one becomes 0. */
      if (time == 0) {
        gint small = 0;
        if (crv_structure_get_int (fields, "time", &small))
          time = (guint64) MAX (small, 0);
      }
      item->time = time;
      g_ptr_array_add (items, item);
    }
    g_string_truncate (current, 0);
    if (*c == '\0')
      break;
  }
  g_string_free (current, TRUE);
  return items;
}

/* The fallback may be NULL, which lets a caller tell an absent field from a given one. */
static const gchar *
text_or (const CrvStructure *fields, const gchar *name, const gchar *fallback)
{
  const gchar *text = crv_structure_get_string (fields, name);
  return text ? text : fallback;
}

/* Builds one edition with chapters of a second each, end to end: 2 gives chapter1 from 0 to 1 s
   and chapter2 from 1 to 2 s. With 0 the edition is empty. */
static CrvToc *
make_toc (gint chapters)
{
  CrvToc *toc = crv_toc_new (CRV_TOC_SCOPE_GLOBAL);
  CrvTocEntry *edition = crv_toc_entry_new (CRV_TOC_ENTRY_TYPE_EDITION, "edition");
  for (gint i = 0; i < chapters; i++) {
    gchar *uid = g_strdup_printf ("chapter%d", i + 1);
    gchar *title = g_strdup_printf ("Chapter %d", i + 1);
    CrvTocEntry *chapter = crv_toc_entry_new (CRV_TOC_ENTRY_TYPE_CHAPTER, uid);
    crv_toc_entry_set_start_stop_times (chapter, i * CRV_SECOND, (i + 1) * CRV_SECOND);
    crv_toc_entry_set_tags (chapter, crv_tag_list_new (CRV_TAG_TITLE, title, NULL));
    crv_toc_entry_append_sub_entry (edition, chapter);
    g_free (uid);
    g_free (title);
  }
  /* Added once its chapters are complete, as the edition then belongs to the TOC, which is all
     that the caller frees. */
  crv_toc_append_entry (toc, edition);
  return toc;
}

/* The fallback serves twice: as the text to parse when the field is absent, and as the name of an
   empty structure when the text does not parse. The caller gets a structure either way. */
static CrvStructure *
structure_field (const CrvStructure *fields, const gchar *fallback)
{
  CrvStructure *s = crv_structure_from_string (text_or (fields, "structure", fallback), NULL);
  return s ? s : crv_structure_new_empty (fallback);
}

/* The message of one item, from src (which may be NULL). */
static CrvMessage *
make_message (CrvScriptSrc *self, const CrvStructure *fields, CrvObject *src)
{
  /* The item's name chooses the message. A name that no branch knows runs through to the NULL at
     the end. */
  const gchar *kind = crv_structure_get_name (fields);
  if (strcmp (kind, "error") == 0 || strcmp (kind, "warning") == 0 || strcmp (kind, "info") == 0) {
    GError *error = g_error_new_literal (CRV_STREAM_ERROR, CRV_STREAM_ERROR_FAILED,
        text_or (fields, "message", "Scripted failure"));
    const gchar *debug = crv_structure_get_string (fields, "debug");
    const gchar *details_text = crv_structure_get_string (fields, "details");
    /* Stays NULL when the script gives no details or they do not parse; the message is still made. */
    CrvStructure *details = details_text ? crv_structure_from_string (details_text, NULL) : NULL;
    /* The first letter is enough here, since the test above lets only "error", "warning" and
       "info" in. */
    CrvMessage *message = kind[0] == 'e' ? crv_message_new_error_with_details (src, error, debug, details)
        : kind[0] == 'w' ? crv_message_new_warning_with_details (src, error, debug, details)
        : crv_message_new_info_with_details (src, error, debug, details);
    g_error_free (error);
    return message;
  }
  if (strcmp (kind, "eos") == 0)
    return crv_message_new_eos (src);
  if (strcmp (kind, "tag") == 0) {
    CrvTagList *tags = crv_tag_list_new_from_string (text_or (fields, "tags", "taglist, title=(string)Scripted"));
    /* Tag text that does not parse gives an empty list rather than no message. */
    return crv_message_new_tag (src, tags ? tags : crv_tag_list_new_empty ());
  }
  if (strcmp (kind, "buffering") == 0) {
    gint percent = 100;
    crv_structure_get_int (fields, "percent", &percent);
    CrvMessage *message = crv_message_new_buffering (src, CLAMP (percent, 0, 100));
    /* The order must follow CrvBufferingMode, because the index is cast to it below. A mode that
       is not listed leaves the buffering stats unset. */
    static const gchar *modes[] = { "stream", "download", "timeshift", "live" };
    const gchar *mode = text_or (fields, "mode", "stream");
    for (guint i = 0; i < G_N_ELEMENTS (modes); i++)
      if (g_ascii_strcasecmp (mode, modes[i]) == 0)
        crv_message_set_buffering_stats (message, (CrvBufferingMode) i, -1, -1, -1);
    return message;
  }
  if (strcmp (kind, "clock-lost") == 0 || strcmp (kind, "new-clock") == 0) {
    /* Both kinds carry the system clock, whatever clock the pipeline runs on. */
    CrvClock *clock = crv_system_clock_obtain ();
    CrvMessage *message = kind[0] == 'c' ? crv_message_new_clock_lost (src, clock) : crv_message_new_new_clock (src, clock);
    crv_object_unref (clock);
    return message;
  }
  if (strcmp (kind, "application") == 0)
    return crv_message_new_application (src, structure_field (fields, "scripted-application"));
  if (strcmp (kind, "element") == 0)
    return crv_message_new_element (src, structure_field (fields, "scripted-element"));
  if (strcmp (kind, "missing-plugin") == 0) {
    const gchar *name = text_or (fields, "name", NULL);
    CrvStructure *s = crv_structure_new ("missing-plugin", "type", G_TYPE_STRING, "element", NULL);
    if (name)
      crv_structure_set (s, "name", G_TYPE_STRING, name, "detail", G_TYPE_STRING, name, NULL);
    return crv_message_new_element (src, s);
  }
  if (strcmp (kind, "latency") == 0)
    return crv_message_new_latency (src);
  if (strcmp (kind, "duration-changed") == 0)
    return crv_message_new_duration_changed (src);
  if (strcmp (kind, "request-state") == 0) {
    /* A target that names no state comes back as CRV_STATE_VOID_PENDING and is turned into PAUSED. */
    CrvState state = state_from_name (text_or (fields, "target", "PAUSED"));
    return crv_message_new_request_state (src, state == CRV_STATE_VOID_PENDING ? CRV_STATE_PAUSED : state);
  }
  if (strcmp (kind, "progress") == 0) {
    /* The script gives the type as a number; without one the progress is a start. */
    gint type = CRV_PROGRESS_TYPE_START;
    crv_structure_get_int (fields, "type", &type);
    return crv_message_new_progress (src, (CrvProgressType) type, text_or (fields, "code", "scripted"),
        text_or (fields, "text", "Scripted progress"));
  }
  if (strcmp (kind, "toc") == 0) {
    gint chapters = 1;
    crv_structure_get_int (fields, "chapters", &chapters);
    /* A negative count gives an empty edition. The TOC is still owned here after the message is
       made, hence the unref. */
    CrvToc *toc = make_toc (MAX (chapters, 0));
    CrvMessage *message = crv_message_new_toc (src, toc, FALSE);
    crv_toc_unref (toc);
    return message;
  }
  if (strcmp (kind, "have-context") == 0) {
    CrvContext *context = crv_context_new (text_or (fields, "context-type", "scripted.context"), FALSE);
    const gchar *value = crv_structure_get_string (fields, "value");
    if (value)
      crv_structure_set (crv_context_writable_structure (context), "value", G_TYPE_STRING, value, NULL);
    return crv_message_new_have_context (src, context);
  }
  if (strcmp (kind, "property-notify") == 0) {
    const gchar *name = text_or (fields, "property", "num-buffers");
    /* Looks among this element's own properties, so the value sent is the one current at posting.
       An unknown name still gives a message, without a value. The getter takes the object lock, so
       this must not be called with the lock held. */
    GParamSpec *pspec = g_object_class_find_property (G_OBJECT_GET_CLASS (self), name);
    GValue *value = NULL;
    if (pspec && crv_structure_get_string (fields, "no-value") == NULL) {
      value = g_new0 (GValue, 1);
      g_value_init (value, pspec->value_type);
      g_object_get_property (G_OBJECT (self), name, value);
    }
    return crv_message_new_property_notify (src, name, value);
  }
  return NULL;
}

/* Runs on whichever thread hit the trigger: streaming, state change or timer. */
static void
post_item (CrvScriptSrc *self, Item *item)
{
  /* A "from" with an unknown value is treated like "element". */
  const gchar *from = text_or (item->fields, "from", "element");
  CrvObject *src = CRV_OBJECT (self);
  if (strcmp (from, "pad") == 0)
    src = CRV_OBJECT (CRV_BASE_SRC (self)->srcpad);
  else if (strcmp (from, "object") == 0)
    src = CRV_OBJECT (crv_element_class_get_pad_template (CRV_ELEMENT_GET_CLASS (self), "src"));
  else if (strcmp (from, "none") == 0)
    src = NULL;
  CrvMessage *message = make_message (self, item->fields, src);
  /* An unknown kind has no message and passes silently. */
  if (message)
    crv_element_post_message (CRV_ELEMENT (self), message);
}

/* Posts every match in script order, so several items may share a trigger. Items are not used up:
   a state reached twice posts its items twice. Callers fill the argument that does not apply with
   -1 or CRV_STATE_VOID_PENDING. */
static void
post_matching (CrvScriptSrc *self, When when, gint buffer, CrvState state)
{
  /* There are no items before ss_start or after ss_stop, yet state changes happen then too, hence
     the NULL check. */
  for (guint i = 0; self->items && i < self->items->len; i++) {
    Item *item = g_ptr_array_index (self->items, i);
    if (item->when == when && (when != AT_BUFFER || item->buffer == buffer) && (when != AT_STATE || item->state == state))
      post_item (self, item);
  }
}

static guint64
item_time (gpointer item)
{
  return ((Item *) item)->time;
}

/* Called by the timer for each item that is due, with the source as its user data. */
static void
on_time (gpointer item, gpointer self)
{
  post_item (self, item);
}

/* Sets the pointer to NULL as well, so ss_finalize can call it again after ss_stop. */
static void
stop_timer (CrvScriptSrc *self)
{
  g_clear_pointer (&self->timer, test_timer_stop);
}

static gboolean
ss_start (CrvBaseSrc *element)
{
  CrvScriptSrc *self = CRV_SCRIPT_SRC (element);
  /* Copies the settings so that parsing and error posting run without the lock, and a property set
     meanwhile cannot free the script being read. */
  CRV_OBJECT_LOCK (self);
  gchar *script = g_strdup (self->script);
  gint num_buffers = self->num_buffers;
  gboolean live = self->is_live;
  CRV_OBJECT_UNLOCK (self);
  GError *error = NULL;
  GPtrArray *items = parse_script (script, &error);
  g_free (script);
  /* A script that does not parse fails the start, so the mistake shows before any buffer flows. */
  if (items == NULL) {
    CRV_ELEMENT_ERROR (self, RESOURCE, SETTINGS, (NULL), ("%s", error->message));
    g_error_free (error);
    return FALSE;
  }
  self->items = items;
  /* Each run counts its buffers from 0 again, so buffer items are posted anew. */
  self->buffer_index = 0;
  crv_base_src_set_format (element, CRV_FORMAT_TIME);
  crv_base_src_set_live (element, live);
  crv_base_src_set_num_buffers (element, num_buffers);
  /* Borrows the timed items; self->items stays their owner, so freeing this array leaves them
     alone. */
  GPtrArray *timed = g_ptr_array_new ();
  for (guint i = 0; i < items->len; i++)
    if (((Item *) g_ptr_array_index (items, i))->when == AT_TIME)
      g_ptr_array_add (timed, g_ptr_array_index (items, i));
  /* Started last, because its thread may post as soon as it runs and the source must be set up by
     then. */
  self->timer = test_timer_start (timed, item_time, on_time, self);
  g_ptr_array_unref (timed);
  return TRUE;
}

/* The timer goes first. With the items freed before it, on_time could be handed an item that no
   longer exists. */
static gboolean
ss_stop (CrvBaseSrc *element)
{
  CrvScriptSrc *self = CRV_SCRIPT_SRC (element);
  stop_timer (self);
  g_clear_pointer (&self->items, g_ptr_array_unref);
  return TRUE;
}

static CrvFlowReturn
ss_create (CrvBaseSrc *element, guint64 offset, CrvBuffer **buffer)
{
  (void) offset;
  CrvScriptSrc *self = CRV_SCRIPT_SRC (element);
  CrvSegment *segment = &element->segment;
  /* Items are posted before their buffer exists, so one with buffer=0 comes ahead of the first
     buffer. */
  post_matching (self, AT_BUFFER, self->buffer_index, CRV_STATE_VOID_PENDING);
  /* A second pass, so that every item of this buffer is posted, also those listed after the error,
     before the stream ends. */
  for (guint i = 0; i < self->items->len; i++) {
    Item *item = g_ptr_array_index (self->items, i);
    /* A scripted error also ends the stream. */
    if (item->when == AT_BUFFER && item->buffer == self->buffer_index
        && crv_structure_has_name (item->fields, "error"))
      return CRV_FLOW_ERROR;
  }
  self->buffer_index++;
  CRV_OBJECT_LOCK (self);
  CrvClockTime duration = self->buffer_duration;
  CRV_OBJECT_UNLOCK (self);
  *buffer = crv_buffer_new_allocate (8);
  (*buffer)->pts = segment->position;
  (*buffer)->duration = duration;
  /* Carries the time on to the next buffer: starting at 0 with 10 ms each, buffers get pts 0, 10
     and 20 ms. */
  segment->position += duration;
  return CRV_FLOW_OK;
}

/* Compares with the transition's full name, ignoring case. The answer is kept in a local so that
   the caller can post its error with the lock released. */
static gboolean
refuses (CrvScriptSrc *self, CrvStateChange transition)
{
  CRV_OBJECT_LOCK (self);
  gboolean refuse = self->fail_state && g_ascii_strcasecmp (self->fail_state, crv_state_change_get_name (transition)) == 0;
  CRV_OBJECT_UNLOCK (self);
  return refuse;
}

static CrvStateChangeResult
ss_change_state (CrvElement *element, CrvStateChange transition)
{
  CrvScriptSrc *self = CRV_SCRIPT_SRC (element);
  /* Refused before the parent acts, so the failed transition has started or stopped nothing. */
  if (refuses (self, transition)) {
    CRV_ELEMENT_ERROR (self, CORE, STATE_CHANGE, (NULL), ("refusing %s as scripted",
        crv_state_change_get_name (transition)));
    return CRV_STATE_CHANGE_FAILURE;
  }
  CrvStateChangeResult ret = CRV_ELEMENT_CLASS (crv_script_src_parent_class)->change_state (element, transition);
  /* Posted only after the parent has succeeded, and matched by the state being entered: an item
     for PAUSED is posted on the way up from READY and again on the way down from PLAYING. */
  if (ret != CRV_STATE_CHANGE_FAILURE)
    post_matching (self, AT_STATE, -1, CRV_STATE_TRANSITION_NEXT (transition));
  return ret;
}

/* Only stores the value. The script, the number of buffers and is-live count from the next
   ss_start, the duration from the next buffer, the refused transition from the next state change. */
static void
ss_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvScriptSrc *self = CRV_SCRIPT_SRC (object);
  CRV_OBJECT_LOCK (self);
  switch (prop_id) {
    case PROP_SCRIPT:
      g_free (self->script);
      self->script = g_value_dup_string (value);
      break;
    case PROP_NUM_BUFFERS:
      self->num_buffers = g_value_get_int (value);
      break;
    case PROP_BUFFER_DURATION:
      self->buffer_duration = g_value_get_uint64 (value);
      break;
    case PROP_IS_LIVE:
      self->is_live = g_value_get_boolean (value);
      break;
    case PROP_FAIL_STATE:
      g_free (self->fail_state);
      self->fail_state = g_value_dup_string (value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
  CRV_OBJECT_UNLOCK (self);
}

static void
ss_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvScriptSrc *self = CRV_SCRIPT_SRC (object);
  CRV_OBJECT_LOCK (self);
  switch (prop_id) {
    case PROP_SCRIPT:
      /* GValue takes its own copy, so the string stays good after the lock is released and the
         setting replaced. */
      g_value_set_string (value, self->script);
      break;
    case PROP_NUM_BUFFERS:
      g_value_set_int (value, self->num_buffers);
      break;
    case PROP_BUFFER_DURATION:
      g_value_set_uint64 (value, self->buffer_duration);
      break;
    case PROP_IS_LIVE:
      g_value_set_boolean (value, self->is_live);
      break;
    case PROP_FAIL_STATE:
      g_value_set_string (value, self->fail_state);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
  CRV_OBJECT_UNLOCK (self);
}

/* Keeps the order of ss_stop, timer before items, for an object that goes away without being
   stopped. After a normal stop both steps find NULL and do nothing. */
static void
ss_finalize (GObject *object)
{
  CrvScriptSrc *self = CRV_SCRIPT_SRC (object);
  stop_timer (self);
  g_clear_pointer (&self->items, g_ptr_array_unref);
  g_free (self->script);
  g_free (self->fail_state);
  G_OBJECT_CLASS (crv_script_src_parent_class)->finalize (object);
}

static void
crv_script_src_init (CrvScriptSrc *self)
{
  /* Must agree with the defaults in the param specs, which GObject does not apply to properties
     without a CONSTRUCT flag. The other settings start zeroed: no script, not live, nothing
     refused. */
  self->num_buffers = 10;
  self->buffer_duration = 10 * CRV_MSECOND;
}

static void
crv_script_src_class_init (CrvScriptSrcClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);
  const GParamFlags rw = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  object_class->set_property = ss_set_property;
  object_class->get_property = ss_get_property;
  object_class->finalize = ss_finalize;
  properties[PROP_SCRIPT] = g_param_spec_string ("script", "Script",
      "Messages to post: structures separated by \";\", named by the message kind, with at=buffer|state|time, "
      "buffer=, state=, time= (ns) and from=element|pad|object|none", NULL, rw);
  properties[PROP_NUM_BUFFERS] = g_param_spec_int ("num-buffers", "num-buffers",
      "Number of buffers before EOS (-1 = unlimited)", -1, G_MAXINT, 10, rw);
  /* The minimum of 1 keeps the position moving; with 0 every buffer would have the same pts. */
  properties[PROP_BUFFER_DURATION] = g_param_spec_uint64 ("buffer-duration", "Buffer duration",
      "Duration of each buffer in nanoseconds", 1, G_MAXUINT64, 10 * CRV_MSECOND, rw);
  properties[PROP_IS_LIVE] = g_param_spec_boolean ("is-live", "Is Live", "Stream as a live source", FALSE, rw);
  properties[PROP_FAIL_STATE] = g_param_spec_string ("fail-state", "Fail state",
      "A state change to refuse with an error, such as \"READY->PAUSED\"", NULL, rw);
  g_object_class_install_properties (object_class, N_PROPS, properties);
  crv_element_class_add_static_pad_template (element_class, &src_template);
  crv_element_class_set_static_metadata (element_class, "Scripted source", "Source/Debug",
      "Posts scripted messages while streaming small timed buffers", "Corvane developers");
  /* Overrides the handler inherited from the base source, which ss_change_state still calls
     through the parent class. */
  element_class->change_state = ss_change_state;
  CrvBaseSrcClass *src_class = CRV_BASE_SRC_CLASS (klass);
  src_class->start = ss_start;
  src_class->stop = ss_stop;
  src_class->create = ss_create;
}
