/* One control connection: reads requests, writes replies and interleaved
 * data through one write queue. Replies are never dropped; interleaved
 * data is, while a client that does not read has too much of it queued.
 * A client with many unread replies is not read from until it catches up,
 * so that it cannot make the server hold more for it. */
#include "rtsp-private.h"

#include <string.h>

/* One read takes at most this much, into a buffer on the stack of on_readable. */
#define READ_CHUNK 16384
/* After a last reply, what the client still sends is read and dropped for
 * a while, so that closing with unread input does not reset the connection
 * before the client has read the reply. */
#define LINGER_MS 1000
/* The limit is passed only by more than 1048576 bytes: 64 full chunks of 16384 reach it exactly,
   and the next byte received closes the connection. */
#define LINGER_BYTES (1024 * 1024)

/* One entry of the write queue. It owns its reference to bytes; interleaved picks the counter the
   size is charged to, and close_after makes the end of this item the start of lingering. */
typedef struct {
  GBytes *bytes;
  gboolean interleaved;
  gboolean close_after;
} OutItem;

struct _CrvRtspConnection {
  GSocket *socket;
  GMainContext *context;
  GSource *read_source;
  GSource *write_source;
  GByteArray *input;
  GQueue output;           /* OutItem* */
  gsize head_written;      /* bytes of the first item already sent */
  /* Both counters hold whole item sizes: a partly sent head counts in full until its last byte is
     out. */
  gsize interleaved_queued;
  gsize replies_queued;
  gboolean closing;        /* no more requests; close once written */
  gboolean lingering;      /* all written; dropping input until the client closes */
  gsize lingered;
  GSource *linger_timer;
  gboolean closed;
  gpointer pending;        /* a request whose answer comes later */
  /* Called only when the connection is freed with a request still pending; a release drops it
     uncalled. */
  GDestroyNotify cancel_pending;
  GInetAddress *peer;
  GInetAddress *local;
  CrvRtspRequestFunc on_request;
  CrvRtspClosedFunc on_closed;
  gpointer user_data;
};

static void start_reading (CrvRtspConnection *connection);
static void flush (CrvRtspConnection *connection);

static void
out_item_free (OutItem *item)
{
  g_bytes_unref (item->bytes);
  g_free (item);
}

/* Clearing the field makes a second stop harmless and lets the rest of the code read a NULL source
   as "not running". GLib holds its own reference during dispatch, so a source may be stopped from
   its own callback. */
static void
stop_source (GSource **source)
{
  if (*source != NULL) {
    g_source_destroy (*source);
    g_source_unref (*source);
    *source = NULL;
  }
}

/* Touches nothing of the connection after the callback returns. */
static gboolean
report_closed (gpointer user_data)
{
  CrvRtspConnection *connection = user_data;

  connection->on_closed (connection, connection->user_data);
  return G_SOURCE_REMOVE;
}

/* The owner hears of it from the main loop, never from inside a call of ours. */
static void
close_connection (CrvRtspConnection *connection)
{
  GSource *idle;

  if (connection->closed)
    return;
  /* Set first, so that however many paths lead here the owner is told once. */
  connection->closed = TRUE;
  /* The sources watch the socket, so they go before it is closed. */
  stop_source (&connection->read_source);
  stop_source (&connection->write_source);
  stop_source (&connection->linger_timer);
  g_socket_close (connection->socket, NULL);
  idle = g_idle_source_new ();
  g_source_set_callback (idle, report_closed, connection, NULL);
  g_source_attach (idle, connection->context);
  g_source_unref (idle);
}

static gboolean
linger_over (gpointer user_data)
{
  close_connection (user_data);
  return G_SOURCE_REMOVE;
}

static gboolean on_readable (GSocket *socket, GIOCondition condition, gpointer user_data);

/* Shuts down the sending side only, so the client sees the end of the stream right after the last
   reply while on_readable goes on draining what it sends. The drain ends when the client closes,
   on an error, above LINGER_BYTES, or when the timer fires. */
static void
linger_then_close (CrvRtspConnection *connection)
{
  if (connection->lingering || connection->closed)
    return;
  connection->lingering = TRUE;
  g_socket_shutdown (connection->socket, FALSE, TRUE, NULL);
  stop_source (&connection->write_source);
  /* A reply with close_after has already stopped the read source, and start_reading refuses once
     closing is set, so the source is made here. */
  if (connection->read_source == NULL) {
    connection->read_source = g_socket_create_source (connection->socket, G_IO_IN | G_IO_HUP | G_IO_ERR, NULL);
    g_source_set_callback (connection->read_source, (GSourceFunc) (void (*) (void)) on_readable, connection, NULL);
    g_source_attach (connection->read_source, connection->context);
  }
  /* Started once and not extended by incoming data, so a client that keeps sending slowly is still
     cut off after 1000 ms. */
  connection->linger_timer = g_timeout_source_new (LINGER_MS);
  g_source_set_callback (connection->linger_timer, linger_over, connection, NULL);
  g_source_attach (connection->linger_timer, connection->context);
}

/* Takes over the caller's reference to bytes. The size is charged before flush runs, because flush
   may send the whole item at once and subtract it again. */
static void
enqueue (CrvRtspConnection *connection, GBytes *bytes, gboolean interleaved, gboolean close_after)
{
  OutItem *item = g_new0 (OutItem, 1);

  item->bytes = bytes;
  item->interleaved = interleaved;
  item->close_after = close_after;
  if (interleaved)
    connection->interleaved_queued += g_bytes_get_size (bytes);
  else
    connection->replies_queued += g_bytes_get_size (bytes);
  g_queue_push_tail (&connection->output, item);
  flush (connection);
}

/* The request may be NULL when parsing did not get far enough to make one; the reply then carries
   no sequence number. Sending with close_after sets closing, so no later input is parsed. */
static void
reply_bad_request (CrvRtspConnection *connection, CrvRtspRequest *request)
{
  CrvRtspResponse *response = crv_rtsp_response_new (400);

  crv_rtsp_connection_send (connection, crv_rtsp_response_to_bytes (response, request ? request->cseq : NULL), TRUE);
  crv_rtsp_response_free (response);
}

/* Only replies count here; queued interleaved data is limited by dropping and does not stop
   reading. */
static gboolean
reading_paused (CrvRtspConnection *connection)
{
  return connection->replies_queued >= CRV_RTSP_REPLY_BACKLOG_MAX;
}

/* Handles as many complete requests as the input holds, since one read can bring several. The
   conditions are tested anew each round because on_request may send, hold or close. */
static void
process_input (CrvRtspConnection *connection)
{
  while (!connection->closing && !connection->closed && connection->pending == NULL && !reading_paused (connection)) {
    CrvRtspRequest *request = NULL;
    gsize consumed = 0;
    CrvRtspParseResult result = crv_rtsp_request_parse (connection->input->data, connection->input->len,
        &request, &consumed);

    if (result == CRV_RTSP_PARSE_NEED_MORE)
      break;
    if (result == CRV_RTSP_PARSE_BAD || result == CRV_RTSP_PARSE_TOO_LARGE) {
      /* No telling where the next request would begin. */
      reply_bad_request (connection, request);
      crv_rtsp_request_free (request);
      break;
    }
    /* Removed before the callback, so that if the callback leads back into process_input the same
       request is not parsed twice. */
    g_byte_array_remove_range (connection->input, 0, consumed);
    if (result == CRV_RTSP_PARSE_REQUEST)
      connection->on_request (connection, request, connection->user_data);
  }
  /* With the source stopped, unread data stays in the kernel and TCP slows the client down. The
     lingering test matters after a bad request: its reply may already be written, and the read
     source is then the one that drains the input. */
  if (!connection->lingering && (reading_paused (connection) || connection->closing || connection->pending != NULL))
    stop_source (&connection->read_source);
}

/* Has three modes: while lingering it counts and discards, at end of input it starts closing, and
   otherwise it appends to the input and parses. */
static gboolean
on_readable (GSocket *socket, GIOCondition condition, gpointer user_data)
{
  CrvRtspConnection *connection = user_data;
  guint8 chunk[READ_CHUNK];
  g_autoptr (GError) error = NULL;
  gssize received = g_socket_receive (socket, (gchar *) chunk, sizeof chunk, NULL, &error);

  if (received < 0 && g_error_matches (error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK))
    return G_SOURCE_CONTINUE;
  if (connection->lingering) {
    connection->lingered += MAX (received, 0);
    if (received <= 0 || connection->lingered > LINGER_BYTES) {
      close_connection (connection);
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }
  if (received <= 0) {
    /* The peer is done sending; what it is owed still goes out. */
    connection->closing = TRUE;
    stop_source (&connection->read_source);
    /* An error closes at once, even with output queued. At a plain end of input, a queue that is
       not empty is left to flush, which closes after the last item. */
    if (received < 0 || g_queue_is_empty (&connection->output))
      close_connection (connection);
    return G_SOURCE_REMOVE;
  }
  g_byte_array_append (connection->input, chunk, received);
  process_input (connection);
  /* process_input may have stopped the source. A close in there is reported later from an idle
     source, so the connection can still be read here. */
  return connection->read_source != NULL ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

/* Keeps the source; flush stops it itself once the queue is empty. */
static gboolean
on_writable (GSocket *socket, GIOCondition condition, gpointer user_data)
{
  CrvRtspConnection *connection = user_data;

  flush (connection);
  return G_SOURCE_CONTINUE;
}

/* Does nothing if already reading, and does not reopen a connection that is closing. */
static void
start_reading (CrvRtspConnection *connection)
{
  if (connection->read_source != NULL || connection->closing || connection->closed)
    return;
  connection->read_source = g_socket_create_source (connection->socket, G_IO_IN | G_IO_HUP | G_IO_ERR, NULL);
  g_source_set_callback (connection->read_source, (GSourceFunc) (void (*) (void)) on_readable, connection, NULL);
  g_source_attach (connection->read_source, connection->context);
}

/* Writes from the head of the queue until it is empty or the socket would block, then decides what
   follows: wait for writability, linger, close or resume reading. It can run on_request through
   process_input, so a send may lead to further requests being handled before it returns. */
static void
flush (CrvRtspConnection *connection)
{
  OutItem *item;

  if (connection->closed || connection->lingering)
    return;
  while ((item = g_queue_peek_head (&connection->output)) != NULL) {
    gsize size;
    const gchar *data = g_bytes_get_data (item->bytes, &size);
    g_autoptr (GError) error = NULL;
    /* A short send continues where it stopped: if 4000 of 10000 bytes go out, head_written is 4000
       and the next round offers the remaining 6000. */
    gssize sent = g_socket_send_with_blocking (connection->socket, data + connection->head_written,
        size - connection->head_written, FALSE, NULL, &error);

    if (sent < 0) {
      if (g_error_matches (error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
        /* One write source serves until the queue drains, however often the socket blocks. */
        if (connection->write_source == NULL) {
          connection->write_source = g_socket_create_source (connection->socket, G_IO_OUT, NULL);
          g_source_set_callback (connection->write_source, (GSourceFunc) (void (*) (void)) on_writable,
              connection, NULL);
          g_source_attach (connection->write_source, connection->context);
        }
        return;
      }
      close_connection (connection);
      return;
    }
    connection->head_written += sent;
    if (connection->head_written < size)
      continue;
    /* The counters drop only now, by the full size that enqueue added. */
    g_queue_pop_head (&connection->output);
    connection->head_written = 0;
    if (item->interleaved)
      connection->interleaved_queued -= size;
    else
      connection->replies_queued -= size;
    /* Items queued behind this one are not sent; they stay in the queue until the connection is
       freed. */
    if (item->close_after) {
      out_item_free (item);
      linger_then_close (connection);
      return;
    }
    out_item_free (item);
  }
  /* A socket with room is nearly always writable, so a source left attached to an empty queue
     would wake the loop without end. */
  stop_source (&connection->write_source);
  /* Reached when the peer ended its side while output was still queued. */
  if (connection->closing) {
    close_connection (connection);
    return;
  }
  /* After a pause for backlog, input already read may hold whole requests that no new socket event
     would announce, so it is parsed here. */
  if (connection->read_source == NULL && !reading_paused (connection) && connection->pending == NULL) {
    /* Comes first so that read_source is set while requests run; a reply sent by on_request then
       does not enter this branch again. */
    start_reading (connection);
    process_input (connection);
  }
}

/* Takes its own references to the socket and the context; a NULL context means the thread's
   default one. An address that cannot be read is replaced by IPv4 loopback, so the getters do not
   return NULL. */
CrvRtspConnection *
crv_rtsp_connection_new (GSocket *socket, GMainContext *context, CrvRtspRequestFunc on_request,
    CrvRtspClosedFunc on_closed, gpointer user_data)
{
  CrvRtspConnection *connection = g_new0 (CrvRtspConnection, 1);
  g_autoptr (GSocketAddress) peer = g_socket_get_remote_address (socket, NULL);
  g_autoptr (GSocketAddress) local = g_socket_get_local_address (socket, NULL);

  connection->socket = g_object_ref (socket);
  connection->context = context != NULL ? g_main_context_ref (context) : g_main_context_ref_thread_default ();
  connection->input = g_byte_array_new ();
  g_queue_init (&connection->output);
  connection->peer = peer != NULL ? g_object_ref (g_inet_socket_address_get_address (G_INET_SOCKET_ADDRESS (peer)))
      : g_inet_address_new_loopback (G_SOCKET_FAMILY_IPV4);
  connection->local = local != NULL ? g_object_ref (g_inet_socket_address_get_address (G_INET_SOCKET_ADDRESS (local)))
      : g_inet_address_new_loopback (G_SOCKET_FAMILY_IPV4);
  connection->on_request = on_request;
  connection->on_closed = on_closed;
  connection->user_data = user_data;
  /* on_readable runs in the main loop, where a blocking receive would stall everything else on it. */
  g_socket_set_blocking (socket, FALSE);
  start_reading (connection);
  return connection;
}

/* The address belongs to the connection and is valid until that is freed. */
GInetAddress *
crv_rtsp_connection_get_peer (CrvRtspConnection *connection)
{
  return connection->peer;
}

GInetAddress *
crv_rtsp_connection_get_local (CrvRtspConnection *connection)
{
  return connection->local;
}

/* Takes over the reference to bytes in every case, also when the reply is dropped because the
   connection is closed or lingering. */
void
crv_rtsp_connection_send (CrvRtspConnection *connection, GBytes *bytes, gboolean close_after)
{
  if (connection->closed || connection->lingering) {
    g_bytes_unref (bytes);
    return;
  }
  if (close_after) {
    /* Set before queuing, since flush may write the reply at once and must not go back to reading. */
    connection->closing = TRUE;
    stop_source (&connection->read_source);
  }
  enqueue (connection, bytes, FALSE, close_after);
}

/* Copies the data into a frame of '$', the channel and a 16-bit big-endian length: 1400 bytes
   become 05 78 in the length and a frame of 1404 bytes. */
void
crv_rtsp_connection_send_interleaved (CrvRtspConnection *connection, guint8 channel, const guint8 *data, gsize size)
{
  guint8 *frame;

  /* The length field cannot express more than 65535. Frames are dropped whole, so what the client
     does receive keeps its framing. */
  if (connection->closed || connection->lingering || size > G_MAXUINT16
      || connection->interleaved_queued + size + 4 > CRV_RTSP_RTP_BACKLOG_MAX)
    return;
  frame = g_malloc (size + 4);
  frame[0] = '$';
  frame[1] = channel;
  frame[2] = (guint8) (size >> 8);
  frame[3] = (guint8) (size & 0xff);
  memcpy (frame + 4, data, size);
  enqueue (connection, g_bytes_new_take (frame, size + 4), TRUE, FALSE);
}

/* Stops both reading and the loop in process_input until the release, so replies keep the order of
   the requests. A second hold before that is refused. */
void
crv_rtsp_connection_hold (CrvRtspConnection *connection, gpointer pending, GDestroyNotify cancel)
{
  g_return_if_fail (connection->pending == NULL);
  connection->pending = pending;
  connection->cancel_pending = cancel;
  stop_source (&connection->read_source);
}

void
crv_rtsp_connection_release (CrvRtspConnection *connection)
{
  /* Cleared first, because process_input does nothing while a request is pending. */
  connection->pending = NULL;
  connection->cancel_pending = NULL;
  /* With too many replies queued, flush resumes reading once they are written. */
  if (connection->closed || connection->closing || reading_paused (connection))
    return;
  start_reading (connection);
  process_input (connection);
}

/* Cancels a held request, drops unsent output and does not call on_closed. The sources are stopped
   before the memory goes, as their callbacks point to it. */
void
crv_rtsp_connection_free (CrvRtspConnection *connection)
{
  if (connection == NULL)
    return;
  if (connection->pending != NULL)
    connection->cancel_pending (connection->pending);
  stop_source (&connection->read_source);
  stop_source (&connection->write_source);
  stop_source (&connection->linger_timer);
  g_queue_clear_full (&connection->output, (GDestroyNotify) out_item_free);
  g_byte_array_unref (connection->input);
  g_object_unref (connection->socket);
  g_main_context_unref (connection->context);
  g_object_unref (connection->peer);
  g_object_unref (connection->local);
  g_free (connection);
}
