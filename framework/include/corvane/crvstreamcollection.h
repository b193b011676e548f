/* CrvStreamCollection: the streams a medium offers, in order, and the bus
 * messages that announce a collection and the streams selected of it. */
#pragma once

#include <corvane/crvstream.h>
#include <corvane/crvmessage.h>

G_BEGIN_DECLS

#define CRV_TYPE_STREAM_COLLECTION (crv_stream_collection_get_type ())
G_DECLARE_FINAL_TYPE (CrvStreamCollection, crv_stream_collection, CRV, STREAM_COLLECTION, CrvObject)

CrvStreamCollection *crv_stream_collection_new (const gchar *upstream_id);
const gchar *crv_stream_collection_get_upstream_id (CrvStreamCollection *collection);
guint crv_stream_collection_get_size (CrvStreamCollection *collection);
/* Borrowed; NULL past the end. */
CrvStream *crv_stream_collection_get_stream (CrvStreamCollection *collection, guint index);
/* Takes the reference to the stream; FALSE (and the reference dropped) for
 * a stream already in it. */
gboolean crv_stream_collection_add_stream (CrvStreamCollection *collection, CrvStream *stream);

CrvMessage *crv_message_new_stream_collection (CrvObject *src, CrvStreamCollection *collection);
/* A new reference to the collection. */
void crv_message_parse_stream_collection (CrvMessage *message, CrvStreamCollection **collection);

CrvMessage *crv_message_new_streams_selected (CrvObject *src, CrvStreamCollection *collection);
void crv_message_streams_selected_add (CrvMessage *message, CrvStream *stream);
guint crv_message_streams_selected_get_size (CrvMessage *message);
/* A new reference, or NULL past the end. */
CrvStream *crv_message_streams_selected_get_stream (CrvMessage *message, guint index);
void crv_message_parse_streams_selected (CrvMessage *message, CrvStreamCollection **collection);

G_END_DECLS
