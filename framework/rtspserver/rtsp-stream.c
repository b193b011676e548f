/* One set-up stream of a session: its buffers payloaded as they are into
 * RTP packets, sent interleaved on the control connection or over UDP to
 * the control connection's peer. */
#include "rtsp-private.h"

#include <string.h>

/* Cuts media buffers into RTP packets and sends them to one client. crv_rtsp_stream_new settles
   the channels or ports, crv_rtsp_stream_get_transport_reply reports them, and
   crv_rtsp_stream_send numbers, stamps and sends the packets. Payload type and clock rate come
   from functions that the session description also calls, so both name the same values. The
   sequence number moves on with each packet; the SSRC and timestamp base stay fixed for the
   stream's life. */
#define RTP_HEADER_SIZE 12
#define RTP_MAX_PAYLOAD 1400
#define PORT_PAIR_ATTEMPTS 32

/* In channels and ports the RTP number comes first and the RTCP number second. lower decides
   whether the channels or the sockets and ports are in use. */
struct _CrvRtspStream {
  guint index;
  guint payload_type;
  guint clock_rate;
  guint16 seq;
  guint32 ssrc;
  guint32 timestamp_base;
  CrvRtspLowerTransport lower;
  gint channels[2];
  CrvRtspConnection *connection; /* interleaved only: a UDP stream outlives its control connection */
  GSocket *rtp_socket;
  GSocket *rtcp_socket;
  GSocketAddress *rtp_destination;
  guint client_ports[2];
  guint server_ports[2];
};

guint
crv_rtsp_stream_payload_type (guint index)
{
  /* RTP leaves 96 to 127 for dynamic types, and the remainder keeps the value there: index 33
     gives 97. */
  return 96 + index % 32;
}

guint
crv_rtsp_stream_clock_rate (CrvCaps *caps)
{
  CrvStructure *s = crv_caps_get_structure (caps, 0);
  gint rate;

  /* Audio counts time in samples when the caps name a positive rate; everything else, also audio
     without one, uses 90000. */
  if (s != NULL && g_str_has_prefix (crv_structure_get_name (s), "audio/") && crv_structure_get_int (s, "rate", &rate)
      && rate > 0)
    return (guint) rate;
  return 90000;
}

static GSocket *
bind_udp (GInetAddress *local, guint port, GError **error)
{
  g_autoptr (GSocket) socket = g_socket_new (g_inet_address_get_family (local), G_SOCKET_TYPE_DATAGRAM,
      G_SOCKET_PROTOCOL_UDP, error);
  g_autoptr (GSocketAddress) address = NULL;

  if (socket == NULL)
    return NULL;
  address = g_inet_socket_address_new (local, port);
  if (!g_socket_bind (socket, address, FALSE, error))
    return NULL;
  g_socket_set_blocking (socket, FALSE);
  return g_steal_pointer (&socket);
}

static guint
local_port (GSocket *socket)
{
  g_autoptr (GSocketAddress) address = g_socket_get_local_address (socket, NULL);

  return address != NULL ? g_inet_socket_address_get_port (G_INET_SOCKET_ADDRESS (address)) : 0;
}

/* An even RTP port and the odd one above it for RTCP, as clients expect. */
static gboolean
open_udp_pair (CrvRtspStream *stream, GInetAddress *local, GError **error)
{
  for (guint attempt = 0; attempt < PORT_PAIR_ATTEMPTS; attempt++) {
    /* Port 0 lets the system choose. If it gives 50001, the socket closes at the end of the round
       and another is tried; 50002 is kept if 50003 can be bound too. */
    g_autoptr (GSocket) rtp = bind_udp (local, 0, error);
    guint port;

    if (rtp == NULL)
      return FALSE;
    port = local_port (rtp);
    if (port % 2 == 0 && port < 65535) {
      /* The error is left out because a taken port only means another round, and a GError must not
         be set twice. */
      stream->rtcp_socket = bind_udp (local, port + 1, NULL);
      if (stream->rtcp_socket != NULL) {
        stream->rtp_socket = g_steal_pointer (&rtp);
        stream->server_ports[0] = port;
        stream->server_ports[1] = port + 1;
        return TRUE;
      }
    }
  }
  g_set_error (error, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE, "No free pair of UDP ports");
  return FALSE;
}

CrvRtspStream *
crv_rtsp_stream_new (guint index, CrvCaps *caps, CrvRtspTransport *transport, CrvRtspConnection *connection,
    GError **error)
{
  CrvRtspStream *stream = g_new0 (CrvRtspStream, 1);

  stream->index = index;
  stream->payload_type = crv_rtsp_stream_payload_type (index);
  stream->clock_rate = crv_rtsp_stream_clock_rate (caps);
  stream->seq = (guint16) g_random_int ();
  stream->ssrc = g_random_int ();
  stream->timestamp_base = g_random_int ();
  stream->lower = transport->lower;
  if (transport->lower == CRV_RTSP_LOWER_TCP) {
    stream->connection = connection;
    /* Without channels from the client, stream 1 gets 2 and 3. The remainder keeps them within the
       single byte a channel has in the framing. */
    stream->channels[0] = transport->channels[0] >= 0 ? transport->channels[0] : (gint) (index * 2) % 256;
    stream->channels[1] = transport->channels[0] >= 0 ? transport->channels[1] : (gint) (index * 2 + 1) % 256;
    return stream;
  }
  stream->client_ports[0] = transport->client_ports[0];
  stream->client_ports[1] = transport->client_ports[1];
  stream->rtp_destination = g_inet_socket_address_new (crv_rtsp_connection_get_peer (connection),
      transport->client_ports[0]);
  if (!open_udp_pair (stream, crv_rtsp_connection_get_local (connection), error)) {
    crv_rtsp_stream_free (stream);
    return NULL;
  }
  return stream;
}

gchar *
crv_rtsp_stream_get_transport_reply (CrvRtspStream *stream)
{
  if (stream->lower == CRV_RTSP_LOWER_TCP)
    return g_strdup_printf ("RTP/AVP/TCP;unicast;interleaved=%d-%d;ssrc=%08X;mode=\"PLAY\"",
        stream->channels[0], stream->channels[1], stream->ssrc);
  return g_strdup_printf ("RTP/AVP;unicast;client_port=%u-%u;server_port=%u-%u;ssrc=%08X;mode=\"PLAY\"",
      stream->client_ports[0], stream->client_ports[1], stream->server_ports[0], stream->server_ports[1],
      stream->ssrc);
}

/* seq moves on only after a packet is sent, so this is the number the next packet will carry. */
guint16
crv_rtsp_stream_get_next_seq (CrvRtspStream *stream)
{
  return stream->seq;
}

guint32
crv_rtsp_stream_get_rtptime (CrvRtspStream *stream, CrvClockTime pts)
{
  /* Whole seconds and the rest are scaled apart so that the product does not overflow for long
     times. At a rate of 90000, 1.5 times CRV_SECOND gives 90000 + 45000 = 135000 ticks. The sum
     with the base wraps at 32 bits, as RTP timestamps do. */
  guint64 ticks = pts / CRV_SECOND * stream->clock_rate + pts % CRV_SECOND * stream->clock_rate / CRV_SECOND;

  return stream->timestamp_base + (guint32) ticks;
}

CrvRtspConnection *
crv_rtsp_stream_get_connection (CrvRtspStream *stream)
{
  return stream->connection;
}

static void
send_packet (CrvRtspStream *stream, const guint8 *packet, gsize size)
{
  if (stream->lower == CRV_RTSP_LOWER_TCP) {
    crv_rtsp_connection_send_interleaved (stream->connection, (guint8) stream->channels[0], packet, size);
    return;
  }
  /* A full socket buffer loses the packet, as UDP would. */
  g_socket_send_to (stream->rtp_socket, stream->rtp_destination, (const gchar *) packet, size, NULL, NULL);
}

void
crv_rtsp_stream_send (CrvRtspStream *stream, CrvBuffer *buffer)
{
  gsize size;
  const guint8 *data = crv_buffer_get_data (buffer, &size);
  guint32 timestamp = crv_rtsp_stream_get_rtptime (stream, CRV_CLOCK_TIME_IS_VALID (buffer->pts) ? buffer->pts : 0);
  gsize offset = 0;

  /* Runs at least once, so an empty buffer still sends a bare header. 3000 bytes make packets of
     1400, 1400 and 200, all with the same timestamp. */
  do {
    gsize chunk = MIN (size - offset, RTP_MAX_PAYLOAD);
    gboolean last = offset + chunk == size;
    guint8 packet[RTP_HEADER_SIZE + RTP_MAX_PAYLOAD];

    packet[0] = 0x80;
    /* The top bit is the marker, set on the last packet of a buffer; payload types stay below 128
       and leave it free. */
    packet[1] = (guint8) ((last ? 0x80 : 0) | stream->payload_type);
    packet[2] = stream->seq >> 8;
    packet[3] = stream->seq & 0xff;
    packet[4] = timestamp >> 24;
    packet[5] = (timestamp >> 16) & 0xff;
    packet[6] = (timestamp >> 8) & 0xff;
    packet[7] = timestamp & 0xff;
    packet[8] = stream->ssrc >> 24;
    packet[9] = (stream->ssrc >> 16) & 0xff;
    packet[10] = (stream->ssrc >> 8) & 0xff;
    packet[11] = stream->ssrc & 0xff;
    if (chunk > 0)
      memcpy (packet + RTP_HEADER_SIZE, data + offset, chunk);
    send_packet (stream, packet, RTP_HEADER_SIZE + chunk);
    stream->seq++;
    offset += chunk;
  } while (offset < size);
}

void
crv_rtsp_stream_free (CrvRtspStream *stream)
{
  if (stream == NULL)
    return;
  g_clear_object (&stream->rtp_socket);
  g_clear_object (&stream->rtcp_socket);
  g_clear_object (&stream->rtp_destination);
  /* The connection is only borrowed and is left alone. */
  g_free (stream);
}
