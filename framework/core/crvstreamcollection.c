/* CrvStreamCollection and its two bus messages. A collection is filled by
 * the element that announces it, before it is posted, and read afterwards. */
#include <corvane/corvane.h>
#include <corvane/crvstreamcollection.h>

/* Streams are only ever appended, never removed, until the collection itself is finalized. That is
   why crv_stream_collection_get_stream can hand out a pointer without a reference. The upstream id
   is set once at creation and read without the lock. */
struct _CrvStreamCollection {
  CrvObject parent;
  gchar *upstream_id;
  GPtrArray *streams; /* CrvStream*, one reference each */
};

G_DEFINE_TYPE (CrvStreamCollection, crv_stream_collection, CRV_TYPE_OBJECT)

static void
crv_stream_collection_finalize (GObject *object)
{
  CrvStreamCollection *collection = CRV_STREAM_COLLECTION (object);
  g_free (collection->upstream_id);
  /* The array's free function drops the reference held on each stream. */
  g_ptr_array_unref (collection->streams);
  G_OBJECT_CLASS (crv_stream_collection_parent_class)->finalize (object);
}

/* In message texts a collection reads as the ids of its streams. */
static gchar *
collection_text (const GValue *value)
{
  CrvStreamCollection *collection = g_value_get_object (value);
  if (collection == NULL)
    return NULL;
  GString *text = g_string_new ("stream collection:");
  /* Keeps the array from growing during the walk. Reading a stream's id takes no lock, so no
     stream lock is nested inside this one. */
  CRV_OBJECT_LOCK (collection);
  for (guint i = 0; i < collection->streams->len; i++)
    g_string_append_printf (text, " %s", crv_stream_get_stream_id (g_ptr_array_index (collection->streams, i)));
  CRV_OBJECT_UNLOCK (collection);
  return g_string_free (text, FALSE);
}

/* Runs once, before the first instance exists, so the text form is registered by the time a
   collection can appear in a message. The NULL after the writer means that a collection cannot be
   read back from text. */
static void
crv_stream_collection_class_init (CrvStreamCollectionClass *klass)
{
  const CrvValueTable table = {
    G_TYPE_FROM_CLASS (klass), "CrvStreamCollection", NULL, collection_text, NULL, { NULL }
  };
  G_OBJECT_CLASS (klass)->finalize = crv_stream_collection_finalize;
  crv_value_register (&table);
}

static void
crv_stream_collection_init (CrvStreamCollection *collection)
{
  /* The free function is what makes the array an owner: each pointer added must bring a reference
     with it. */
  collection->streams = g_ptr_array_new_with_free_func (crv_object_unref);
}

/* Starts with no streams. The reference is sunk, so the caller owns a normal one and has to
   release it; the id is copied and may be NULL. */
CrvStreamCollection *
crv_stream_collection_new (const gchar *upstream_id)
{
  CrvStreamCollection *collection = g_object_ref_sink (g_object_new (CRV_TYPE_STREAM_COLLECTION, NULL));
  collection->upstream_id = g_strdup (upstream_id);
  return collection;
}

const gchar *
crv_stream_collection_get_upstream_id (CrvStreamCollection *collection)
{
  g_return_val_if_fail (CRV_IS_STREAM_COLLECTION (collection), NULL);
  return collection->upstream_id;
}

guint
crv_stream_collection_get_size (CrvStreamCollection *collection)
{
  g_return_val_if_fail (CRV_IS_STREAM_COLLECTION (collection), 0);
  CRV_OBJECT_LOCK (collection);
  guint size = collection->streams->len;
  CRV_OBJECT_UNLOCK (collection);
  return size;
}

/* The stream is borrowed: it lives as long as the collection does, and a caller that needs it
   longer takes its own reference. An index past the end gives NULL. */
CrvStream *
crv_stream_collection_get_stream (CrvStreamCollection *collection, guint index)
{
  g_return_val_if_fail (CRV_IS_STREAM_COLLECTION (collection), NULL);
  CRV_OBJECT_LOCK (collection);
  CrvStream *stream = index < collection->streams->len ? g_ptr_array_index (collection->streams, index) : NULL;
  CRV_OBJECT_UNLOCK (collection);
  return stream;
}

/* Takes over the caller's reference whether the stream is added or not, so the caller must not
   release it afterwards. Only when an argument check fails does the reference stay with the
   caller. */
gboolean
crv_stream_collection_add_stream (CrvStreamCollection *collection, CrvStream *stream)
{
  g_return_val_if_fail (CRV_IS_STREAM_COLLECTION (collection), FALSE);
  g_return_val_if_fail (CRV_IS_STREAM (stream), FALSE);
  CRV_OBJECT_LOCK (collection);
  /* Compares pointers, not ids: the same object is held once, but two streams with equal ids are
     both kept. */
  gboolean fresh = !g_ptr_array_find (collection->streams, stream, NULL);
  if (fresh)
    g_ptr_array_add (collection->streams, stream);
  CRV_OBJECT_UNLOCK (collection);
  /* The array already holds its own reference to this stream, so the one passed in is surplus and
     is dropped here, outside the lock. */
  if (!fresh)
    crv_object_unref (stream);
  return fresh;
}

/* ---- messages ---------------------------------------------------------- */

static CrvStreamCollection *
collection_of (CrvMessage *message)
{
  const GValue *value = crv_structure_get_value (crv_message_get_structure (message), "collection");
  return value && G_VALUE_HOLDS (value, CRV_TYPE_STREAM_COLLECTION) ? g_value_get_object (value) : NULL;
}

static CrvMessage *
new_with_collection (CrvMessageType type, const gchar *name, CrvObject *src, CrvStreamCollection *collection)
{
  g_return_val_if_fail (CRV_IS_STREAM_COLLECTION (collection), NULL);
  /* Storing the object in the structure takes a reference of its own, so the caller keeps the one
     it passed in. The structure itself is handed on to the message. */
  CrvStructure *s = crv_structure_new (name, "collection", CRV_TYPE_STREAM_COLLECTION, collection, NULL);
  return crv_message_new_custom (type, src, s);
}

CrvMessage *
crv_message_new_stream_collection (CrvObject *src, CrvStreamCollection *collection)
{
  return new_with_collection (CRV_MESSAGE_STREAM_COLLECTION, "CrvMessageStreamCollection", src, collection);
}

/* Gives the caller a new reference to release, or NULL if the message holds no collection. On a
   message of another type the call returns early and leaves *collection as it was. */
void
crv_message_parse_stream_collection (CrvMessage *message, CrvStreamCollection **collection)
{
  g_return_if_fail (message != NULL && message->type == CRV_MESSAGE_STREAM_COLLECTION);
  if (collection) {
    CrvStreamCollection *held = collection_of (message);
    *collection = held ? crv_object_ref (held) : NULL;
  }
}

/* The selected streams live in the structure as a pointer array, so that
 * copies of the message share them. */
static GPtrArray *
selected_of (CrvMessage *message)
{
  const GValue *value = crv_structure_get_value (crv_message_get_structure (message), "streams");
  return value && G_VALUE_HOLDS (value, G_TYPE_PTR_ARRAY) ? g_value_get_boxed (value) : NULL;
}

/* Makes the message with an empty selection; the streams follow through
   crv_message_streams_selected_add. */
CrvMessage *
crv_message_new_streams_selected (CrvObject *src, CrvStreamCollection *collection)
{
  CrvMessage *message = new_with_collection (CRV_MESSAGE_STREAMS_SELECTED, "CrvMessageStreamsSelected",
      src, collection);
  if (message) {
    GPtrArray *streams = g_ptr_array_new_with_free_func (crv_object_unref);
    crv_structure_set (crv_message_writable_structure (message), "streams", G_TYPE_PTR_ARRAY, streams, NULL);
    /* Putting the array in the structure took a second reference, since boxed pointer arrays are
       copied by reference. Dropping the local one leaves the structure as the owner. */
    g_ptr_array_unref (streams);
  }
  return message;
}

/* Takes its own reference, unlike crv_stream_collection_add_stream, so the caller keeps the one it
   has. There is no check for duplicates or for membership of the collection. */
void
crv_message_streams_selected_add (CrvMessage *message, CrvStream *stream)
{
  g_return_if_fail (message != NULL && message->type == CRV_MESSAGE_STREAMS_SELECTED);
  g_return_if_fail (CRV_IS_STREAM (stream));
  GPtrArray *streams = selected_of (message);
  g_return_if_fail (streams != NULL);
  /* Appends to the shared array in place, so copies made earlier of this message see the stream as
     well. No lock is taken: add the streams before other threads can read the message. */
  g_ptr_array_add (streams, crv_object_ref (stream));
}

guint
crv_message_streams_selected_get_size (CrvMessage *message)
{
  g_return_val_if_fail (message != NULL && message->type == CRV_MESSAGE_STREAMS_SELECTED, 0);
  GPtrArray *streams = selected_of (message);
  return streams ? streams->len : 0;
}

/* Returns a new reference that the caller must release, in contrast to
   crv_stream_collection_get_stream. An index past the end gives NULL. */
CrvStream *
crv_message_streams_selected_get_stream (CrvMessage *message, guint index)
{
  g_return_val_if_fail (message != NULL && message->type == CRV_MESSAGE_STREAMS_SELECTED, NULL);
  GPtrArray *streams = selected_of (message);
  return streams && index < streams->len ? crv_object_ref (g_ptr_array_index (streams, index)) : NULL;
}

void
crv_message_parse_streams_selected (CrvMessage *message, CrvStreamCollection **collection)
{
  g_return_if_fail (message != NULL && message->type == CRV_MESSAGE_STREAMS_SELECTED);
  if (collection) {
    CrvStreamCollection *held = collection_of (message);
    *collection = held ? crv_object_ref (held) : NULL;
  }
}
