/* The running behaviour of the coreelements classes: each class gets its
 * state, event and query functions here, each instance its pad functions,
 * reading its settings from the property store. */
#include "coreelements.h"

#include <errno.h>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* ---- settings ---------------------------------------------------------------- */

static gint
prop_int (gpointer self, guint id)
{
  CRV_OBJECT_LOCK (self);
  const GValue *v = CRV_CORE_PROP (self, id);
  /* Signed and unsigned settings are both read here, and other types give 0. An unsigned value
     above G_MAXINT turns negative; casting it back to guint, as identity_chain does with its sleep
     time, restores it. */
  gint value = G_VALUE_HOLDS_INT (v) ? g_value_get_int (v) : G_VALUE_HOLDS_UINT (v) ? (gint) g_value_get_uint (v) : 0;
  CRV_OBJECT_UNLOCK (self);
  return value;
}

static gboolean
prop_bool (gpointer self, guint id)
{
  CRV_OBJECT_LOCK (self);
  gboolean value = g_value_get_boolean (CRV_CORE_PROP (self, id));
  CRV_OBJECT_UNLOCK (self);
  return value;
}

/* The caller frees the copy. An unset string stays NULL. */
static gchar *
prop_string (gpointer self, guint id)
{
  CRV_OBJECT_LOCK (self);
  gchar *value = g_value_dup_string (CRV_CORE_PROP (self, id));
  CRV_OBJECT_UNLOCK (self);
  return value;
}

/* Returns a boxed copy that the caller releases, or NULL when no caps are set. */
static CrvCaps *
prop_caps (gpointer self, guint id)
{
  CRV_OBJECT_LOCK (self);
  CrvCaps *caps = g_value_dup_boxed (CRV_CORE_PROP (self, id));
  CRV_OBJECT_UNLOCK (self);
  return caps;
}

/* A read-only value the element itself keeps up to date. */
static void
set_readonly (gpointer self, guint id, const gchar *name, const GValue *value)
{
  CRV_OBJECT_LOCK (self);
  /* The store hands out a const value, so the cast is what allows writing in place. Both values
     must hold compatible types for g_value_copy. */
  g_value_copy (value, (GValue *) CRV_CORE_PROP (self, id));
  CRV_OBJECT_UNLOCK (self);
  /* Notified after the lock is released, so handlers run without the object lock. */
  g_object_notify (G_OBJECT (self), name);
}

/* id names the boolean setting that turns the signal on; it is read for each buffer, so it can
   change while data flows. Callers pass a pad when their handoff signal carries one, and NULL when
   it does not, as identity does. */
static void
emit_handoff (gpointer self, CrvBuffer *buffer, CrvPad *pad, guint id)
{
  if (!prop_bool (self, id))
    return;
  if (pad)
    g_signal_emit_by_name (self, "handoff", buffer, pad);
  else
    g_signal_emit_by_name (self, "handoff", buffer);
}

/* The caller frees the text. The offset is printed as signed, so an offset with all bits set shows
   as -1. */
static gchar *
buffer_description (const gchar *what, gpointer self, CrvPad *pad, CrvBuffer *buffer)
{
  return g_strdup_printf ("%s   ******* (%s:%s) (%" G_GSIZE_FORMAT " bytes, pts: %" CRV_TIME_FORMAT
      ", duration: %" CRV_TIME_FORMAT ", offset: %" G_GINT64_FORMAT ")", what, CRV_OBJECT_NAME (self),
      CRV_OBJECT_NAME (pad), crv_buffer_get_size (buffer), CRV_TIME_ARGS (buffer->pts),
      CRV_TIME_ARGS (buffer->duration), (gint64) buffer->offset);
}

/* ---- fakesrc ------------------------------------------------------------------- */

static gboolean
fakesrc_start (CrvElement *element)
{
  /* Liveness and the buffer count are handed over here, at start, so a later change of these
     settings does not pass through this function until the next start. */
  crv_src_set_live (element, prop_bool (element, CRV_FAKE_SRC_PROP_IS_LIVE));
  crv_src_set_num_buffers (element, prop_int (element, CRV_FAKE_SRC_PROP_NUM_BUFFERS));
  gint format = prop_int (element, CRV_FAKE_SRC_PROP_FORMAT);
  crv_src_set_format (element, format > CRV_FORMAT_UNDEFINED && format <= CRV_FORMAT_PERCENT ? format : CRV_FORMAT_BYTES);
  return TRUE;
}

static CrvFlowReturn
fakesrc_create (CrvElement *element, CrvSegment *segment, guint64 offset, CrvBuffer **buffer)
{
  (void) segment;
  /* A negative size gives an empty buffer instead of a huge one after the cast to gsize. */
  gint size = prop_int (element, CRV_FAKE_SRC_PROP_SIZEMAX);
  *buffer = crv_buffer_new_allocate ((gsize) MAX (size, 0));
  (*buffer)->offset = offset;
  /* The offset is set before the signal, so handlers see the buffer as it will be sent. */
  emit_handoff (element, *buffer, CRV_CORE_ELEMENT (element)->srcpad, CRV_FAKE_SRC_PROP_SIGNAL_HANDOFFS);
  return CRV_FLOW_OK;
}

static const CrvSrcFuncs fakesrc_funcs = { .start = fakesrc_start, .create = fakesrc_create };

/* ---- filesrc --------------------------------------------------------------------- */

typedef struct {
  gint fd;
} FileState;

/* This key is shared by filesrc and filesink; each instance has its own FileState under it. */
static GQuark
file_quark (void)
{
  return g_quark_from_static_string ("crv-core-file");
}

static FileState *
file_state (CrvElement *element)
{
  FileState *state = g_object_get_qdata (G_OBJECT (element), file_quark ());
  if (state == NULL) {
    state = g_new0 (FileState, 1);
    /* 0 is a valid descriptor, so the zeroed field has to be set to -1, which means no open file.
       Freeing the state does not close the descriptor; that is the job of stop. */
    state->fd = -1;
    g_object_set_qdata_full (G_OBJECT (element), file_quark (), state, g_free);
  }
  return state;
}

/* Opens the file and records its descriptor as the last step. Each failure posts an element error,
   frees the location and returns FALSE without touching the stored descriptor. */
static gboolean
filesrc_start (CrvElement *element)
{
  gchar *location = prop_string (element, CRV_FILE_SRC_PROP_LOCATION);
  if (location == NULL || *location == '\0') {
    g_free (location);
    CRV_ELEMENT_ERROR (element, RESOURCE, NOT_FOUND, ("No file name specified for reading."), (NULL));
    return FALSE;
  }
  /* A FIFO or socket would block the open, or the stream, for ever. */
  GStatBuf info;
  /* A failing stat is not reported here: the open below fails in turn, and its errno picks the
     message. */
  if (g_stat (location, &info) == 0 && (S_ISFIFO (info.st_mode) || S_ISSOCK (info.st_mode))) {
    CRV_ELEMENT_ERROR (element, RESOURCE, OPEN_READ, ("Could not open file \"%s\" for reading.", location),
        ("not a regular file"));
    g_free (location);
    return FALSE;
  }
  gint fd = g_open (location, O_RDONLY, 0);
  if (fd < 0) {
    /* Kept at once, since later calls may overwrite errno before the error text is made. */
    gint saved = errno;
    if (saved == ENOENT)
      CRV_ELEMENT_ERROR (element, RESOURCE, NOT_FOUND, ("Could not open file \"%s\" for reading.", location),
          ("No such file: %s", g_strerror (saved)));
    else
      CRV_ELEMENT_ERROR (element, RESOURCE, OPEN_READ, ("Could not open file \"%s\" for reading.", location),
          ("%s", g_strerror (saved)));
    g_free (location);
    return FALSE;
  }
  /* Opening a directory with O_RDONLY succeeds on POSIX systems and the failure would come at the
     first read, so it is caught here and the descriptor closed. */
  if (g_file_test (location, G_FILE_TEST_IS_DIR)) {
    close (fd);
    CRV_ELEMENT_ERROR (element, RESOURCE, READ, ("\"%s\" is a directory.", location), (NULL));
    g_free (location);
    return FALSE;
  }
  /* The error messages above still print the location, so each path frees it after its last use. */
  g_free (location);
  file_state (element)->fd = fd;
  crv_src_set_format (element, CRV_FORMAT_BYTES);
  return TRUE;
}

/* Also the stop function of filesink. Setting the descriptor to -1 makes a second stop harmless,
   and a stop without a successful start closes nothing. */
static gboolean
filesrc_stop (CrvElement *element)
{
  FileState *state = file_state (element);
  if (state->fd >= 0)
    close (state->fd);
  state->fd = -1;
  return TRUE;
}

/* Reads one block at segment->position and moves the position on by what was read. With a block
   size of 4096 and a file of 10000 bytes, read from 0, the buffers start at 0, 4096 and 8192, the
   last holds 1808 bytes, and the next call returns EOS. */
static CrvFlowReturn
filesrc_create (CrvElement *element, CrvSegment *segment, guint64 offset, CrvBuffer **buffer)
{
  (void) offset;
  FileState *state = file_state (element);
  /* At least one byte is asked for, because a read of zero bytes returns 0 and would look like the
     end of the file. */
  gsize size = (gsize) MAX (prop_int (element, CRV_FILE_SRC_PROP_BLOCKSIZE), 1);
  guint8 *data = g_malloc (size);
  gssize n;
  do
    n = pread (state->fd, data, size, (off_t) segment->position);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    gint saved = errno;
    g_free (data);
    CRV_ELEMENT_ERROR (element, RESOURCE, READ, (NULL), ("%s", g_strerror (saved)));
    return CRV_FLOW_ERROR;
  }
  if (n == 0) {
    g_free (data);
    return CRV_FLOW_EOS;
  }
  *buffer = crv_buffer_new_wrapped_bytes (g_bytes_new_take (data, (gsize) n));
  (*buffer)->offset = segment->position;
  (*buffer)->offset_end = segment->position + (guint64) n;
  /* The position moves after the buffer has taken its offsets from it. pread leaves the
     descriptor's own file position alone, so this field alone decides where the next read starts. */
  segment->position += (guint64) n;
  return CRV_FLOW_OK;
}

static gboolean
filesrc_seekable (CrvElement *element)
{
  (void) element;
  return TRUE;
}

static const CrvSrcFuncs filesrc_funcs = {
  .start = filesrc_start, .stop = filesrc_stop, .create = filesrc_create, .is_seekable = filesrc_seekable,
};

/* ---- fakesink and filesink ---------------------------------------------------------- */

static gboolean
fakesink_sync (CrvElement *element)
{
  return prop_bool (element, CRV_FAKE_SINK_PROP_SYNC);
}

static gboolean
fakesink_async (CrvElement *element)
{
  return prop_bool (element, CRV_FAKE_SINK_PROP_ASYNC);
}

/* The count is packed into the qdata pointer itself, so there is nothing to free, and a missing
   entry reads as 0. fakesink and identity both use this key. */
static GQuark
count_quark (void)
{
  return g_quark_from_static_string ("crv-core-count");
}

/* Reports, signals and counts the buffer without releasing it; the buffer stays the caller's. */
static CrvFlowReturn
fakesink_render (CrvElement *element, CrvBuffer *buffer)
{
  CrvPad *pad = CRV_CORE_ELEMENT (element)->sinkpad;
  if (!prop_bool (element, CRV_FAKE_SINK_PROP_SILENT)) {
    GValue text = G_VALUE_INIT;
    g_value_init (&text, G_TYPE_STRING);
    /* The GValue takes over the string, and the unset below frees it after it has been copied to
       the property store. */
    g_value_take_string (&text, buffer_description ("chain", element, pad, buffer));
    set_readonly (element, CRV_FAKE_SINK_PROP_LAST_MESSAGE, "last-message", &text);
    g_value_unset (&text);
  }
  emit_handoff (element, buffer, pad, CRV_FAKE_SINK_PROP_SIGNAL_HANDOFFS);
  gint limit = prop_int (element, CRV_FAKE_SINK_PROP_NUM_BUFFERS);
  guint count = GPOINTER_TO_UINT (g_object_get_qdata (G_OBJECT (element), count_quark ())) + 1;
  g_object_set_qdata (G_OBJECT (element), count_quark (), GUINT_TO_POINTER (count));
  /* The buffer that reaches the limit is still handled. With a limit of 3, the first two return OK
     and the third returns EOS; a negative limit means no end. */
  return limit >= 0 && count >= (guint) limit ? CRV_FLOW_EOS : CRV_FLOW_OK;
}

static gboolean
fakesink_start (CrvElement *element)
{
  /* Counting starts again at 0, so the buffer limit applies to each run separately. */
  g_object_set_qdata (G_OBJECT (element), count_quark (), NULL);
  return TRUE;
}

static const CrvSinkFuncs fakesink_funcs = {
  .start = fakesink_start, .render = fakesink_render, .get_sync = fakesink_sync, .get_async = fakesink_async,
};

static gboolean
filesink_start (CrvElement *element)
{
  gchar *location = prop_string (element, CRV_FILE_SINK_PROP_LOCATION);
  gboolean append = prop_bool (element, CRV_FILE_SINK_PROP_APPEND);
  /* Appending keeps what the file holds, otherwise it is emptied. A new file gets mode 0644 less
     the umask. Without a location nothing is opened, and -1 leads to the same error path. */
  gint fd = location ? g_open (location, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644) : -1;
  if (fd < 0) {
    CRV_ELEMENT_ERROR (element, RESOURCE, OPEN_WRITE, ("Could not open file \"%s\" for writing.",
        location ? location : ""), ("%s", location ? g_strerror (errno) : "no location"));
    g_free (location);
    return FALSE;
  }
  g_free (location);
  file_state (element)->fd = fd;
  return TRUE;
}

/* Repeats write until the whole buffer is out, as one call may take less: if 600 of 1000 bytes go,
   data moves on by 600 and 400 remain. An empty buffer writes nothing and returns OK. */
static CrvFlowReturn
filesink_render (CrvElement *element, CrvBuffer *buffer)
{
  gsize size;
  const guint8 *data = crv_buffer_get_data (buffer, &size);
  while (size > 0) {
    gssize n = write (file_state (element)->fd, data, size);
    /* Interrupted by a signal before anything was written, so the same bytes are tried again. */
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      CRV_ELEMENT_ERROR (element, RESOURCE, WRITE, (NULL), ("%s", g_strerror (errno)));
      return CRV_FLOW_ERROR;
    }
    data += n;
    size -= (gsize) n;
  }
  return CRV_FLOW_OK;
}

static gboolean
never (CrvElement *element)
{
  (void) element;
  return FALSE;
}

/* Shares stop with filesrc, as both keep their descriptor in FileState. The sync setting is fixed
   to FALSE, whatever the clock says. */
static const CrvSinkFuncs filesink_funcs = {
  .start = filesink_start, .stop = filesrc_stop, .render = filesink_render, .get_sync = never,
};

/* ---- filters ------------------------------------------------------------------------- */

static guint
next_count (CrvElement *element)
{
  /* Counts buffers since the last reset and includes the current one, so the first call returns 1. */
  guint count = GPOINTER_TO_UINT (g_object_get_qdata (G_OBJECT (element), count_quark ())) + 1;
  g_object_set_qdata (G_OBJECT (element), count_quark (), GUINT_TO_POINTER (count));
  return count;
}

static CrvFlowReturn
identity_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) pad;
  CrvElement *element = CRV_ELEMENT (parent);
  guint count = next_count (element);
  gint error_after = prop_int (element, CRV_IDENTITY_PROP_ERROR_AFTER);
  /* With a value of 2, two buffers pass and the third fails; 0 fails the first and a negative
     value turns this off. It is tested before the EOS limit, so the error wins when both are due. */
  if (error_after >= 0 && count > (guint) error_after) {
    crv_buffer_unref (buffer);
    CRV_ELEMENT_ERROR (element, CORE, FAILED, ("Failed after iterations as requested."), (NULL));
    return CRV_FLOW_ERROR;
  }
  gint eos_after = prop_int (element, CRV_IDENTITY_PROP_EOS_AFTER);
  if (eos_after >= 0 && count > (guint) eos_after) {
    /* The chain function owns the buffer, so each path that does not push it has to release it. */
    crv_buffer_unref (buffer);
    return CRV_FLOW_EOS;
  }
  guint sleep_time = (guint) prop_int (element, CRV_IDENTITY_PROP_SLEEP_TIME);
  if (sleep_time)
    g_usleep (sleep_time);
  /* The signal comes before the push, because the push gives the buffer away. */
  emit_handoff (element, buffer, NULL, CRV_IDENTITY_PROP_SIGNAL_HANDOFFS);
  return crv_pad_push (CRV_CORE_ELEMENT (element)->srcpad, buffer);
}

static CrvFlowReturn
passthrough_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) pad;
  return crv_pad_push (CRV_CORE_ELEMENT (parent)->srcpad, buffer);
}

/* capsfilter: the caps that pass are those of upstream within the filter;
 * without upstream caps, the filter's own go out before the first buffer. */
static gboolean
capsfilter_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  if (CRV_EVENT_TYPE (event) != CRV_EVENT_CAPS)
    return crv_pad_event_default (pad, parent, event);
  CrvCaps *upstream = NULL;
  /* The parsed caps are borrowed from the event, so the event is released after the intersection
     has been made. */
  crv_event_parse_caps (event, &upstream);
  CrvCaps *filter = prop_caps (parent, CRV_CAPS_FILTER_PROP_CAPS);
  CrvCaps *result = filter ? crv_caps_intersect (upstream, filter) : crv_caps_ref (upstream);
  if (filter)
    crv_caps_unref (filter);
  crv_event_unref (event);
  /* An empty intersection means that upstream and the filter have nothing in common: no caps go
     downstream and the event is refused. */
  gboolean ok = !crv_caps_is_empty (result);
  if (ok)
    ok = crv_pad_push_event (CRV_CORE_ELEMENT (parent)->srcpad, crv_event_new_caps (result));
  crv_caps_unref (result);
  return ok;
}

static CrvFlowReturn
capsfilter_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  CrvPad *srcpad = CRV_CORE_ELEMENT (parent)->srcpad;
  if (!crv_pad_has_current_caps (srcpad)) {
    CrvCaps *filter = prop_caps (parent, CRV_CAPS_FILTER_PROP_CAPS);
    /* Any or empty caps describe no format, so they are not sent; the buffer then goes on without
       a caps event from here. */
    if (filter && !crv_caps_is_any (filter) && !crv_caps_is_empty (filter))
      crv_pad_push_event (srcpad, crv_event_new_caps (filter));
    if (filter)
      crv_caps_unref (filter);
  }
  return passthrough_chain (pad, parent, buffer);
}

/* tee: every source pad gets each buffer. */
static CrvFlowReturn
tee_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) pad;
  CrvElement *element = CRV_ELEMENT (parent);
  CRV_OBJECT_LOCK (element);
  /* The list is copied with a reference on each pad, so the pushes run without the object lock and
     a pad removed meanwhile stays valid until the list is freed. */
  GList *pads = g_list_copy_deep (element->srcpads, (GCopyFunc) g_object_ref, NULL);
  CRV_OBJECT_UNLOCK (element);
  gboolean allow_not_linked = prop_bool (element, CRV_TEE_PROP_ALLOW_NOT_LINKED);
  /* This is the result when no push changes it: without source pads the buffer is dropped, which
     counts as OK just when unlinked pads are allowed. */
  CrvFlowReturn ret = pads ? CRV_FLOW_NOT_LINKED : (allow_not_linked ? CRV_FLOW_OK : CRV_FLOW_NOT_LINKED);
  for (GList *l = pads; l; l = l->next) {
    /* Each push consumes one reference, so each pad gets a new one and the reference that came in
       is released after the loop. */
    CrvFlowReturn pad_ret = crv_pad_push (l->data, crv_buffer_ref (buffer));
    if (pad_ret == CRV_FLOW_OK || (pad_ret == CRV_FLOW_NOT_LINKED && allow_not_linked))
      ret = CRV_FLOW_OK;
    else if (ret != CRV_FLOW_OK)
      ret = pad_ret;
  }
  g_list_free_full (pads, g_object_unref);
  crv_buffer_unref (buffer);
  return ret;
}

/* typefind: gathers the stream's first bytes, announces their type and
 * then passes everything on. */
#define TYPE_FIND_WINDOW 4096

/* Lives from the first event or buffer until the next reset. data is a joined copy of the bytes
   for detection, while held keeps the original items in arrival order for sending. */
typedef struct {
  GByteArray *data;
  GList *held;     /* events and buffers before the type is known */
  gboolean found;
} TypeFindState;

static GQuark
typefind_quark (void)
{
  return g_quark_from_static_string ("crv-core-typefind");
}

static void
typefind_state_free (gpointer data)
{
  TypeFindState *state = data;
  g_byte_array_unref (state->data);
  g_list_free_full (state->held, (GDestroyNotify) crv_mini_object_unref);
  g_free (state);
}

static TypeFindState *
typefind_state (CrvElement *element)
{
  TypeFindState *state = g_object_get_qdata (G_OBJECT (element), typefind_quark ());
  if (state == NULL) {
    state = g_new0 (TypeFindState, 1);
    state->data = g_byte_array_new ();
    g_object_set_qdata_full (G_OBJECT (element), typefind_quark (), state, typefind_state_free);
  }
  return state;
}

/* Replacing the entry runs typefind_state_free on the old state, which also drops held items; the
   next typefind_state call makes an empty one. */
static void
typefind_reset (CrvElement *element)
{
  g_object_set_qdata (G_OBJECT (element), typefind_quark (), NULL);
}

/* Sends the held items on; CRV_FLOW_OK when all went. */
static CrvFlowReturn
release_held (CrvElement *element, TypeFindState *state)
{
  CrvPad *srcpad = CRV_CORE_ELEMENT (element)->srcpad;
  GList *held = state->held;
  /* The list is detached before the first push, so the state no longer refers to items that are
     being given away. */
  state->held = NULL;
  CrvFlowReturn ret = CRV_FLOW_OK;
  for (GList *l = held; l; l = l->next) {
    CrvMiniObject *item = l->data;
    /* After a buffer fails, the remaining items are released instead of sent. Results of event
       pushes do not stop the loop. */
    if (ret != CRV_FLOW_OK)
      crv_mini_object_unref (item);
    else if (CRV_MINI_OBJECT_TYPE (item) == CRV_TYPE_BUFFER)
      ret = crv_pad_push (srcpad, (CrvBuffer *) item);
    else
      crv_pad_push_event (srcpad, (CrvEvent *) item);
  }
  g_list_free (held);
  return ret;
}

/* Decides on the data so far; FALSE when nothing matched. */
static gboolean
typefind_decide (CrvElement *element, TypeFindState *state)
{
  /* Forced caps skip detection and keep this highest probability; detection writes its own value. */
  CrvTypeFindProbability probability = CRV_TYPE_FIND_MAXIMUM;
  CrvCaps *caps = prop_caps (element, CRV_TYPE_FIND_PROP_FORCE_CAPS);
  if (caps == NULL)
    caps = crv_type_find_helper_for_data (G_OBJECT (element), state->data->data, state->data->len, &probability);
  guint minimum = (guint) prop_int (element, CRV_TYPE_FIND_PROP_MINIMUM);
  /* No match and a weak match are treated alike: with a minimum of 50, a match at 40 is refused. */
  if (caps == NULL || probability < minimum) {
    if (caps)
      crv_caps_unref (caps);
    CRV_ELEMENT_ERROR (element, STREAM, TYPE_NOT_FOUND, (NULL), (NULL));
    return FALSE;
  }
  state->found = TRUE;
  GValue value = G_VALUE_INIT;
  g_value_init (&value, CRV_TYPE_CAPS);
  g_value_set_boxed (&value, caps);
  CRV_OBJECT_LOCK (element);
  g_value_copy (&value, (GValue *) CRV_CORE_PROP (element, CRV_TYPE_FIND_PROP_CAPS));
  CRV_OBJECT_UNLOCK (element);
  g_value_unset (&value);
  g_signal_emit_by_name (element, "have-type", (guint) probability, caps);
  /* The caps go out after the stream start and before the segment. */
  GList *after_start = state->held;
  while (after_start && CRV_MINI_OBJECT_TYPE (after_start->data) == CRV_TYPE_EVENT
      && CRV_EVENT_TYPE (after_start->data) == CRV_EVENT_STREAM_START)
    after_start = after_start->next;
  /* For held items stream start, segment, buffer the result is stream start, caps, segment,
     buffer. When after_start is NULL the caps go at the end of the list. */
  state->held = g_list_insert_before (state->held, after_start, crv_event_new_caps (caps));
  crv_caps_unref (caps);
  return TRUE;
}

static CrvFlowReturn
typefind_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) pad;
  CrvElement *element = CRV_ELEMENT (parent);
  TypeFindState *state = typefind_state (element);
  /* Once the type is known, buffers are neither copied nor held. */
  if (state->found)
    return crv_pad_push (CRV_CORE_ELEMENT (element)->srcpad, buffer);
  gsize size;
  const guint8 *data = crv_buffer_get_data (buffer, &size);
  g_byte_array_append (state->data, data, (guint) size);
  state->held = g_list_append (state->held, buffer);
  CrvCaps *forced = prop_caps (element, CRV_TYPE_FIND_PROP_FORCE_CAPS);
  /* With buffers of 1500 bytes, 1500 and 3000 are below the window and wait, and the third makes
     4500 and decides. Forced caps need no data, so the first buffer decides. */
  gboolean wait = state->data->len < TYPE_FIND_WINDOW && forced == NULL;
  if (forced)
    crv_caps_unref (forced);
  /* OK tells upstream to go on sending, although nothing has gone downstream yet. */
  if (wait)
    return CRV_FLOW_OK;
  if (!typefind_decide (element, state))
    return CRV_FLOW_ERROR;
  return release_held (element, state);
}

static gboolean
typefind_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  CrvElement *element = CRV_ELEMENT (parent);
  TypeFindState *state = typefind_state (element);
  switch (CRV_EVENT_TYPE (event)) {
    case CRV_EVENT_CAPS:
      crv_event_unref (event); /* the found type replaces upstream's */
      return TRUE;
    case CRV_EVENT_FLUSH_START:
    case CRV_EVENT_FLUSH_STOP:
      return crv_pad_event_default (pad, parent, event);
    case CRV_EVENT_EOS:
      if (!state->found) {
        /* A short stream: decide on what there is. */
        if (!typefind_decide (element, state)) {
          crv_event_unref (event);
          return FALSE;
        }
        /* The held caps and data have to go out before the EOS, which is forwarded below. */
        release_held (element, state);
      }
      return crv_pad_event_default (pad, parent, event);
    default:
      /* Serialized events keep their place among the buffers, so they are held with them until the
         type is known. Other events may overtake data and pass at once. */
      if (state->found || !crv_event_is_serialized (event))
        return crv_pad_event_default (pad, parent, event);
      state->held = g_list_append (state->held, event);
      return TRUE;
  }
}

static CrvStateChangeResult
typefind_change_state (CrvElement *element, CrvStateChange transition)
{
  /* The CrvElement class is fetched by type because change_state in the element's own class points
     at this function, and calling that would recurse without end. */
  CrvElementClass *element_class = g_type_class_peek (CRV_TYPE_ELEMENT);
  CrvStateChangeResult ret = element_class->change_state (element, transition);
  if (transition == CRV_STATE_CHANGE_PAUSED_TO_READY || transition == CRV_STATE_CHANGE_READY_TO_PAUSED) {
    typefind_reset (element);
    g_object_set_qdata (G_OBJECT (element), count_quark (), NULL);
  }
  return ret;
}

static CrvStateChangeResult
filter_change_state (CrvElement *element, CrvStateChange transition)
{
  CrvElementClass *element_class = g_type_class_peek (CRV_TYPE_ELEMENT);
  /* The count is reset before the base class handles the change, so identity's limits count from
     the first buffer of each run. */
  if (transition == CRV_STATE_CHANGE_READY_TO_PAUSED)
    g_object_set_qdata (G_OBJECT (element), count_quark (), NULL);
  return element_class->change_state (element, transition);
}


/* queue: its own streaming thread on the source pad, so that what follows
 * it (another branch of a tee, for one) runs apart from what feeds it. */
typedef struct {
  GMutex lock;     /* guards everything below; also of cond */
  GCond cond;
  GQueue items;    /* buffers and serialized events */
  /* Counts the buffers in items; queued events are not counted and do not use up the limit. */
  guint buffers;
  gboolean flushing;
  /* The result of the last push downstream, or EOS once that event has gone out. While it is not
     OK, queue_chain refuses buffers and returns it upstream. */
  CrvFlowReturn srcresult;
} QueueState;

static GQuark
queue_quark (void)
{
  return g_quark_from_static_string ("crv-core-queue");
}

/* The caller holds the lock, except in queue_state_free, where the state is on its way out. */
static void
queue_clear_locked (QueueState *state)
{
  CrvMiniObject *item;
  while ((item = g_queue_pop_head (&state->items)))
    crv_mini_object_unref (item);
  state->buffers = 0;
}

static void
queue_state_free (gpointer data)
{
  QueueState *state = data;
  queue_clear_locked (state);
  g_mutex_clear (&state->lock);
  g_cond_clear (&state->cond);
  g_free (state);
}

/* Does not create the state, unlike file_state: queue_init has stored it before the pad functions
   are set. */
static QueueState *
queue_state (CrvElement *element)
{
  return g_object_get_qdata (G_OBJECT (element), queue_quark ());
}

static void
queue_level (CrvElement *element, QueueState *state)
{
  CRV_OBJECT_LOCK (element);
  g_value_set_uint ((GValue *) CRV_CORE_PROP (element, CRV_QUEUE_PROP_CURRENT_LEVEL_BUFFERS), state->buffers);
  CRV_OBJECT_UNLOCK (element);
}

static CrvFlowReturn
queue_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) pad;
  CrvElement *element = CRV_ELEMENT (parent);
  QueueState *state = queue_state (element);
  /* Read once per buffer, so a new limit does not affect a call that is already waiting. 0 means
     no limit. */
  guint limit = (guint) prop_int (element, CRV_QUEUE_PROP_MAX_SIZE_BUFFERS);
  gint leaky = 0;
  /* The object lock is released before the queue's own lock is taken; the queue's functions do not
     hold both at once. */
  CRV_OBJECT_LOCK (element);
  leaky = g_value_get_enum (CRV_CORE_PROP (element, CRV_QUEUE_PROP_LEAKY));
  CRV_OBJECT_UNLOCK (element);
  g_mutex_lock (&state->lock);
  /* With a limit of 2 and two buffers queued, a third either waits for the loop to take one, is
     dropped itself, or pushes out the oldest. The condition is tested again after each wait, as a
     wake-up may also come from a flush or an error. */
  while (limit > 0 && state->buffers >= limit && !state->flushing && state->srcresult == CRV_FLOW_OK) {
    if (leaky == CRV_QUEUE_LEAK_UPSTREAM) {
      g_mutex_unlock (&state->lock);
      /* The new buffer is dropped, but OK is returned so that upstream goes on. */
      crv_buffer_unref (buffer);
      return CRV_FLOW_OK;
    }
    if (leaky == CRV_QUEUE_LEAK_DOWNSTREAM) {
      /* Finds the oldest buffer and steps over events, which must not be lost. There is one to
         find, since the count has reached a limit above 0. */
      for (GList *l = state->items.head; l; l = l->next)
        if (CRV_MINI_OBJECT_TYPE (l->data) == CRV_TYPE_BUFFER) {
          crv_mini_object_unref (l->data);
          g_queue_delete_link (&state->items, l);
          state->buffers--;
          break;
        }
      continue;
    }
    g_cond_wait (&state->cond, &state->lock);
  }
  /* A flush is reported ahead of the stored result, and either one keeps the buffer out of the
     queue. */
  CrvFlowReturn ret = state->flushing ? CRV_FLOW_FLUSHING : state->srcresult;
  if (ret == CRV_FLOW_OK) {
    g_queue_push_tail (&state->items, buffer);
    state->buffers++;
    g_cond_broadcast (&state->cond);
    /* The queue owns the buffer from here; NULL marks that for the code after the unlock, which
       otherwise releases it. */
    buffer = NULL;
  }
  g_mutex_unlock (&state->lock);
  if (buffer)
    crv_buffer_unref (buffer);
  else
    queue_level (element, state);
  return ret;
}

/* One run of the source pad's task: takes a single item and pushes it with the lock released, so
   that queue_chain can add more while downstream is busy. Returning normally lets the task call it
   again, and pausing the task ends the repetition. */
static void
queue_loop (gpointer data)
{
  CrvElement *element = data;
  QueueState *state = queue_state (element);
  CrvPad *srcpad = CRV_CORE_ELEMENT (element)->srcpad;
  g_mutex_lock (&state->lock);
  while (g_queue_is_empty (&state->items) && !state->flushing)
    g_cond_wait (&state->cond, &state->lock);
  if (state->flushing) {
    g_mutex_unlock (&state->lock);
    crv_pad_pause_task (srcpad);
    return;
  }
  CrvMiniObject *item = g_queue_pop_head (&state->items);
  gboolean is_buffer = CRV_MINI_OBJECT_TYPE (item) == CRV_TYPE_BUFFER;
  if (is_buffer)
    state->buffers--;
  /* A place may have become free, so a queue_chain waiting on a full queue is woken. */
  g_cond_broadcast (&state->cond);
  g_mutex_unlock (&state->lock);
  queue_level (element, state);
  if (!is_buffer) {
    gboolean eos = CRV_EVENT_TYPE (item) == CRV_EVENT_EOS;
    crv_pad_push_event (srcpad, (CrvEvent *) item);
    if (eos) {
      g_mutex_lock (&state->lock);
      /* After the EOS has gone out, further buffers and serialized events are refused until
         queue_start sets the result back. */
      state->srcresult = CRV_FLOW_EOS;
      g_mutex_unlock (&state->lock);
      crv_pad_pause_task (srcpad);
    }
    return;
  }
  CrvFlowReturn ret = crv_pad_push (srcpad, (CrvBuffer *) item);
  if (ret == CRV_FLOW_OK)
    return;
  g_mutex_lock (&state->lock);
  state->srcresult = ret;
  /* Wakes a queue_chain that waits for room: with this task paused no room would come, and it now
     returns the stored result instead. */
  g_cond_broadcast (&state->cond);
  g_mutex_unlock (&state->lock);
  crv_pad_pause_task (srcpad);
  /* Upstream may have sent its last buffer already and never see the result, so the error is
     posted from this thread, and the EOS lets downstream finish. A result of EOS is not below
     CRV_FLOW_EOS and ends the task without an error. */
  if (ret == CRV_FLOW_NOT_LINKED || ret < CRV_FLOW_EOS) {
    CRV_ELEMENT_ERROR (element, STREAM, FAILED, (NULL),
        ("streaming stopped, reason %s (%d)", crv_flow_get_name (ret), ret));
    crv_pad_push_event (srcpad, crv_event_new_eos ());
  }
}

/* Clears what a flush, an error or an EOS left behind before the task starts, as queue_loop would
   otherwise see flushing and pause at once. */
static void
queue_start (CrvElement *element, QueueState *state)
{
  g_mutex_lock (&state->lock);
  state->flushing = FALSE;
  state->srcresult = CRV_FLOW_OK;
  g_mutex_unlock (&state->lock);
  crv_pad_start_task (CRV_CORE_ELEMENT (element)->srcpad, queue_loop, element, NULL);
}

/* Ends both waits: queue_chain returns FLUSHING and queue_loop pauses its task. The flag stays set
   until queue_start. */
static void
queue_flush (QueueState *state)
{
  g_mutex_lock (&state->lock);
  state->flushing = TRUE;
  queue_clear_locked (state);
  g_cond_broadcast (&state->cond);
  g_mutex_unlock (&state->lock);
}

static gboolean
queue_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  CrvElement *element = CRV_ELEMENT (parent);
  QueueState *state = queue_state (element);
  CrvPad *srcpad = CRV_CORE_ELEMENT (element)->srcpad;
  switch (CRV_EVENT_TYPE (event)) {
    case CRV_EVENT_FLUSH_START:
      /* Sent downstream first, so that a push blocked there can return; the queue is emptied and
         the waits ended after that, and then the task is paused. */
      crv_pad_push_event (srcpad, event);
      queue_flush (state);
      crv_pad_pause_task (srcpad);
      return TRUE;
    case CRV_EVENT_FLUSH_STOP:
      /* The loop's stream lock: its last run, which pauses it, is over
       * before the thread starts again. */
      CRV_PAD_STREAM_LOCK (srcpad);
      crv_pad_push_event (srcpad, event);
      queue_start (element, state);
      CRV_PAD_STREAM_UNLOCK (srcpad);
      return TRUE;
    default:
      if (!crv_event_is_serialized (event))
        return crv_pad_event_default (pad, parent, event);
      g_mutex_lock (&state->lock);
      /* Events are taken under the same conditions as buffers but never wait for room, so a full
         queue still accepts them in order. */
      gboolean accept = !state->flushing && state->srcresult == CRV_FLOW_OK;
      if (accept) {
        g_queue_push_tail (&state->items, event);
        g_cond_broadcast (&state->cond);
      }
      g_mutex_unlock (&state->lock);
      /* An event that was not queued is still ours and has to be released. */
      if (!accept)
        crv_event_unref (event);
      return accept;
  }
}

static CrvStateChangeResult
queue_change_state (CrvElement *element, CrvStateChange transition)
{
  CrvElementClass *element_class = g_type_class_peek (CRV_TYPE_ELEMENT);
  QueueState *state = queue_state (element);
  CrvPad *srcpad = CRV_CORE_ELEMENT (element)->srcpad;
  /* The loop may be waiting on the condition or inside a push. The flush ends the wait and the
     flushing pad turns pushes away, so the task can come to an end when it is stopped. */
  if (transition == CRV_STATE_CHANGE_PAUSED_TO_READY) {
    queue_flush (state);
    crv_pad_set_flushing (srcpad, TRUE);
    crv_pad_stop_task (srcpad);
  }
  CrvStateChangeResult ret = element_class->change_state (element, transition);
  /* The task starts after the base class has made the change, and not at all when that failed. */
  if (transition == CRV_STATE_CHANGE_READY_TO_PAUSED && ret != CRV_STATE_CHANGE_FAILURE)
    queue_start (element, state);
  return ret;
}

/* Made with the instance and freed with it through queue_state_free, so the state outlasts single
   runs, and queue_start resets it for each one. */
static void
queue_init (CrvCoreElement *self)
{
  QueueState *state = g_new0 (QueueState, 1);
  g_mutex_init (&state->lock);
  g_cond_init (&state->cond);
  g_queue_init (&state->items);
  g_object_set_qdata_full (G_OBJECT (self), queue_quark (), state, queue_state_free);
}

/* ---- the dispatch --------------------------------------------------------------------- */

typedef enum { RUN_SRC, RUN_SINK, RUN_FILTER } RunKind;

/* One row for each class. kind decides how funcs is read: it is an untyped pointer, so the
   compiler does not notice a source row with sink functions. Filter rows use chain and event
   instead. */
typedef struct {
  GType (*get_type) (void);
  RunKind kind;
  gconstpointer funcs;             /* CrvSrcFuncs or CrvSinkFuncs */
  CrvPadChainFunction chain;       /* filters */
  CrvPadEventFunction event;       /* filters; NULL: forward */
  CrvStateChangeResult (*change_state) (CrvElement *element, CrvStateChange transition);
  void (*init) (CrvCoreElement *self); /* state of its own, when it has some */
} Behaviour;

static const Behaviour behaviours[] = {
  { crv_fake_src_get_type, RUN_SRC, &fakesrc_funcs, NULL, NULL, NULL, NULL },
  { crv_file_src_get_type, RUN_SRC, &filesrc_funcs, NULL, NULL, NULL, NULL },
  { crv_fake_sink_get_type, RUN_SINK, &fakesink_funcs, NULL, NULL, NULL, NULL },
  { crv_file_sink_get_type, RUN_SINK, &filesink_funcs, NULL, NULL, NULL, NULL },
  { crv_identity_get_type, RUN_FILTER, NULL, identity_chain, NULL, filter_change_state, NULL },
  { crv_caps_filter_get_type, RUN_FILTER, NULL, capsfilter_chain, capsfilter_event, NULL, NULL },
  { crv_queue_get_type, RUN_FILTER, NULL, queue_chain, queue_event, queue_change_state, queue_init },
  { crv_tee_get_type, RUN_FILTER, NULL, tee_chain, NULL, NULL, NULL },
  { crv_type_find_element_get_type, RUN_FILTER, NULL, typefind_chain, typefind_event, typefind_change_state, NULL },
};

/* Returns the first row whose type is the given one or an ancestor of it, so subclasses share a
   row. NULL means the class has no running behaviour here, and both callers then do nothing. */
static const Behaviour *
behaviour_of (GType type)
{
  for (guint i = 0; i < G_N_ELEMENTS (behaviours); i++)
    if (g_type_is_a (type, behaviours[i].get_type ()))
      return &behaviours[i];
  return NULL;
}

void
crv_core_element_run_class_init (GObjectClass *klass)
{
  const Behaviour *behaviour = behaviour_of (G_TYPE_FROM_CLASS (klass));
  if (behaviour == NULL)
    return;
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);
  if (behaviour->kind == RUN_SRC)
    crv_src_class_setup (element_class);
  else if (behaviour->kind == RUN_SINK)
    crv_sink_class_setup (element_class);
  /* Set after the source or sink setup, so a row's own function has the last word; a row without
     one keeps what was there. */
  if (behaviour->change_state)
    element_class->change_state = behaviour->change_state;
}

/* Connects an instance to its row. The element's pads have to exist by now, as functions are
   attached to them here. */
void
crv_core_element_run_init (CrvCoreElement *self)
{
  const Behaviour *behaviour = behaviour_of (G_OBJECT_TYPE (self));
  if (behaviour == NULL)
    return;
  CrvElement *element = CRV_ELEMENT (self);
  switch (behaviour->kind) {
    case RUN_SRC:
      crv_src_attach (element, self->srcpad, behaviour->funcs);
      break;
    case RUN_SINK:
      crv_sink_attach (element, self->sinkpad, behaviour->funcs);
      break;
    case RUN_FILTER:
      /* The state comes before the pad functions, because queue_chain and queue_event use it
         without checking that it is there. */
      if (behaviour->init)
        behaviour->init (self);
      if (self->sinkpad) {
        crv_pad_set_chain_function (self->sinkpad, behaviour->chain);
        /* Without an event function of its own the pad keeps the one it has. */
        if (behaviour->event)
          crv_pad_set_event_function (self->sinkpad, behaviour->event);
      }
      break;
  }
}
