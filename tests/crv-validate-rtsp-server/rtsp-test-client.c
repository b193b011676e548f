/* A test client on libcurl's RTSP interface: runs the steps given as words
 * against one server URL and prints what it gets, one line per fact.
 *
 *   rtsp-test-client URL STEP...
 *
 * Steps: options, describe[:PATH], setup:CONTROL,tcp | setup:CONTROL,udp |
 * setup:CONTROL,raw=TRANSPORT, play[:RANGE], pause, teardown,
 * get_parameter, receive:N (N interleaved RTP packets), udp:N (N RTP
 * packets on the UDP port of the last UDP setup), sleep:MS.
 *
 * Output: "<STEP> <status>" per request, "h <header line>" and "b <body
 * line>" for what came with it, "rtp <channel|udp> seq=S ts=T pt=P" per
 * packet. A transfer error prints "error <step>: <text>" and ends with 1. */

#include <curl/curl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

/* Drives one libcurl handle through the steps in order and stops at the first one that fails.
   run_step resets what the previous step left on the handle, then sends a request through perform
   or waits for packets in one of the two receive loops. The callbacks print headers, bodies and
   interleaved packets while a transfer runs, so those lines come before the step's status line.
   Client carries the session id, the UDP socket and the packet count from step to step. */
#define RECEIVE_SECONDS 10

typedef struct {
  CURL *curl;
  const char *url;
  /* Empty until a response brings an id; later requests send it back. */
  char session[256];
  /* -1 until the first UDP setup; later UDP setups share the same socket. */
  int udp_socket;
  int udp_port;
  long packets;       /* interleaved packets seen since the last receive step */
} Client;

/* Reads the fixed RTP header, whose numbers are big-endian: bytes 2 and 3 are the sequence number,
   so 0x12 0x34 prints 4660, and bytes 4 to 7 are the timestamp. The mask drops the marker bit from
   byte 1, so 0xE0 prints payload type 96. */
static void
print_packet (const char *via, const unsigned char *packet, size_t size)
{
  /* The fixed header takes 12 bytes; a shorter packet is reported by size alone, so nothing past
     its end is read. */
  if (size < 12) {
    printf ("rtp %s short=%zu\n", via, size);
    return;
  }
  printf ("rtp %s seq=%u ts=%lu pt=%u\n", via, (unsigned) (packet[2] << 8 | packet[3]),
      (unsigned long) ((unsigned long) packet[4] << 24 | packet[5] << 16 | packet[6] << 8 | packet[7]),
      packet[1] & 0x7f);
}

static size_t
on_interleaved (void *data, size_t size, size_t count, void *user_data)
{
  Client *client = user_data;
  const unsigned char *bytes = data;
  size_t length = size * count;

  /* Each call holds one "$" frame: channel, 16-bit length, packet. */
  if (length >= 4 && bytes[0] == '$') {
    char via[16];

    snprintf (via, sizeof via, "%u", bytes[1]);
    /* Skips the four bytes of framing so that the RTP header comes first. */
    print_packet (via, bytes + 4, length - 4);
    client->packets++;
  }
  /* libcurl takes a return value other than the full length as an error and aborts the transfer;
     the other two callbacks follow the same rule. */
  return length;
}

static size_t
on_header (char *data, size_t size, size_t count, void *user_data)
{
  size_t length = size * count;

  (void) user_data;
  /* Strips the line ending, which also makes the blank line after the headers vanish. The data has
     no terminating NUL, hence the printed length. */
  while (length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r'))
    length--;
  if (length > 0)
    printf ("h %.*s\n", (int) length, data);
  return size * count;
}

static size_t
on_body (char *data, size_t size, size_t count, void *user_data)
{
  size_t length = size * count, start = 0;

  (void) user_data;

  /* Runs one step past the data so that a last line without a newline is printed too. "a\r\n\r\nb"
     gives the lines "a", an empty one and "b", while a newline at the very end adds no extra line.
     The end test comes first, so data[length] is not read. Lines are not joined across calls. */
  for (size_t i = 0; i <= length; i++) {
    if (i == length || data[i] == '\n') {
      size_t end = i;

      if (end > start && data[end - 1] == '\r')
        end--;
      if (end > start || i < length)
        printf ("b %.*s\n", (int) (end - start), data + start);
      start = i + 1;
    }
  }
  return size * count;
}

/* Binds to port 0 of the loopback address, which lets the system choose a free port, then asks
   getsockname which one it was so that setup can announce it. */
static int
open_udp (Client *client)
{
  struct sockaddr_in address = { .sin_family = AF_INET };
  socklen_t length = sizeof address;

  client->udp_socket = socket (AF_INET, SOCK_DGRAM, 0);
  address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
  if (client->udp_socket < 0 || bind (client->udp_socket, (struct sockaddr *) &address, sizeof address) < 0
      || getsockname (client->udp_socket, (struct sockaddr *) &address, &length) < 0)
    return -1;
  client->udp_port = ntohs (address.sin_port);
  return 0;
}

/* Runs one request; returns 0 when the transfer itself went through. */
static int
perform (Client *client, const char *step, long request)
{
  char *session = NULL;
  CURLcode code;
  long status = 0;

  curl_easy_setopt (client->curl, CURLOPT_RTSP_REQUEST, request);
  if (client->session[0] != '\0')
    curl_easy_setopt (client->curl, CURLOPT_RTSP_SESSION_ID, client->session);
  code = curl_easy_perform (client->curl);
  /* A transfer error ends the run. An error status from the server does not: a 404 is printed and
     the next step follows. */
  if (code != CURLE_OK) {
    printf ("error %s: %s\n", step, curl_easy_strerror (code));
    return -1;
  }
  curl_easy_getinfo (client->curl, CURLINFO_RESPONSE_CODE, &status);
  /* The string belongs to the curl handle, so it is copied. Without an id in the handle the
     earlier one is kept. */
  if (curl_easy_getinfo (client->curl, CURLINFO_RTSP_SESSION_ID, &session) == CURLE_OK && session != NULL)
    snprintf (client->session, sizeof client->session, "%s", session);
  printf ("%s %ld\n", step, status);
  return 0;
}

/* Joins the server URL and a suffix with a slash, or uses the URL alone for an empty suffix. The
   local buffer is enough because libcurl copies string options. */
static void
set_uri (Client *client, const char *suffix)
{
  char uri[1024];

  snprintf (uri, sizeof uri, "%s%s%s", client->url, suffix[0] ? "/" : "", suffix);
  curl_easy_setopt (client->curl, CURLOPT_RTSP_STREAM_URI, uri);
}

static int
setup (Client *client, const char *argument)
{
  char control[256], transport[512];
  /* The first comma splits the argument, so a raw transport may contain commas of its own. */
  const char *comma = strchr (argument, ',');

  if (comma == NULL)
    return -1;
  snprintf (control, sizeof control, "%.*s", (int) (comma - argument), argument);
  if (strcmp (comma + 1, "tcp") == 0) {
    /* Gives streams separate channel pairs: "stream=1" asks for 2-3. A control of another form
       counts as stream 0 and gets 0-1. */
    int stream = strncmp (control, "stream=", 7) == 0 ? atoi (control + 7) : 0;

    snprintf (transport, sizeof transport, "RTP/AVP/TCP;unicast;interleaved=%d-%d", 2 * stream, 2 * stream + 1);
  } else if (strcmp (comma + 1, "udp") == 0) {
    if (client->udp_socket < 0 && open_udp (client) < 0)
      return -1;
    snprintf (transport, sizeof transport, "RTP/AVP;unicast;client_port=%d-%d", client->udp_port,
        client->udp_port + 1);
  } else if (strncmp (comma + 1, "raw=", 4) == 0) {
    /* Skips the comma and the four characters of "raw=". */
    snprintf (transport, sizeof transport, "%s", comma + 5);
  } else {
    return -1;
  }
  /* Replaces the plain server URL that run_step has set, so SETUP goes to the stream's own control
     address. */
  set_uri (client, control);
  curl_easy_setopt (client->curl, CURLOPT_RTSP_TRANSPORT, transport);
  return perform (client, "SETUP", CURL_RTSPREQ_SETUP);
}

/* Packets that arrived between the replies of earlier requests already count: after 3 during PLAY,
   a wanted 5 waits for 2 more. Too few packets is not a failure; the printed count tells. The
   deadline is checked between transfers, each of which has its own timeout. */
static int
receive_interleaved (Client *client, long wanted)
{
  time_t deadline = time (NULL) + RECEIVE_SECONDS;

  while (client->packets < wanted && time (NULL) < deadline) {
    curl_easy_setopt (client->curl, CURLOPT_RTSP_REQUEST, (long) CURL_RTSPREQ_RECEIVE);
    if (curl_easy_perform (client->curl) != CURLE_OK)
      break;
  }
  printf ("received %ld\n", client->packets);
  /* Starts the count afresh for the next receive step. */
  client->packets = 0;
  return 0;
}

/* Counts datagrams read here, including those that queued in the socket since the setup. Without a
   socket the loop is skipped and the step reports 0. */
static int
receive_udp (Client *client, long wanted)
{
  long got = 0;
  time_t deadline = time (NULL) + RECEIVE_SECONDS;

  while (client->udp_socket >= 0 && got < wanted && time (NULL) < deadline) {
    struct pollfd poller = { client->udp_socket, POLLIN, 0 };
    unsigned char packet[2048];
    ssize_t size;

    /* Waiting in slices of 200 ms brings the loop back to its deadline check when nothing arrives. */
    if (poll (&poller, 1, 200) <= 0)
      continue;
    size = recv (client->udp_socket, packet, sizeof packet, 0);
    if (size > 0) {
      print_packet ("udp", packet, (size_t) size);
      got++;
    }
  }
  printf ("received %ld\n", got);
  return 0;
}

static int
run_step (Client *client, const char *step)
{
  const char *colon = strchr (step, ':');
  const char *argument = colon != NULL ? colon + 1 : "";
  char verb[64];

  /* Without a colon the whole step is the verb. "play:npt=0-" gives "play" and the argument
     "npt=0-"; further colons stay in the argument. */
  snprintf (verb, sizeof verb, "%.*s", colon != NULL ? (int) (colon - step) : (int) strlen (step), step);
  /* Options stay on the handle between requests. Without these two resets, a plain "play" after
     "play:npt=5-" would send the old range again, and PLAY after SETUP would go to the stream's
     address. */
  curl_easy_setopt (client->curl, CURLOPT_RANGE, NULL);
  set_uri (client, "");
  if (strcmp (verb, "options") == 0)
    return perform (client, "OPTIONS", CURL_RTSPREQ_OPTIONS);
  if (strcmp (verb, "describe") == 0) {
    set_uri (client, argument);
    return perform (client, "DESCRIBE", CURL_RTSPREQ_DESCRIBE);
  }
  if (strcmp (verb, "setup") == 0)
    return setup (client, argument);
  if (strcmp (verb, "play") == 0) {
    if (*argument)
      curl_easy_setopt (client->curl, CURLOPT_RANGE, argument);
    return perform (client, "PLAY", CURL_RTSPREQ_PLAY);
  }
  if (strcmp (verb, "pause") == 0)
    return perform (client, "PAUSE", CURL_RTSPREQ_PAUSE);
  if (strcmp (verb, "teardown") == 0)
    return perform (client, "TEARDOWN", CURL_RTSPREQ_TEARDOWN);
  if (strcmp (verb, "get_parameter") == 0)
    return perform (client, "GET_PARAMETER", CURL_RTSPREQ_GET_PARAMETER);
  if (strcmp (verb, "receive") == 0)
    return receive_interleaved (client, atol (argument));
  if (strcmp (verb, "udp") == 0)
    return receive_udp (client, atol (argument));
  if (strcmp (verb, "sleep") == 0) {
    /* Splits milliseconds into seconds and nanoseconds, as nanosleep needs the second part below
       one billion: 1500 becomes 1 s and 500000000 ns. */
    struct timespec pause = { atol (argument) / 1000, atol (argument) % 1000 * 1000000L };

    nanosleep (&pause, NULL);
    return 0;
  }
  printf ("error %s: unknown step\n", step);
  return -1;
}

int
main (int argc, char **argv)
{
  /* The other fields start at zero, which means no session and no packets. The socket needs -1
     because 0 is a valid descriptor. */
  Client client = { .udp_socket = -1 };
  int status = 0;

  if (argc < 2) {
    fprintf (stderr, "usage: %s URL STEP...\n", argv[0]);
    return 2;
  }
  /* Line buffering lets a test that reads through a pipe see each line as soon as it is complete. */
  setvbuf (stdout, NULL, _IOLBF, 0);
  curl_global_init (CURL_GLOBAL_DEFAULT);
  client.curl = curl_easy_init ();
  client.url = argv[1];
  curl_easy_setopt (client.curl, CURLOPT_URL, argv[1]);
  /* Limits a single transfer, not the whole run. */
  curl_easy_setopt (client.curl, CURLOPT_TIMEOUT, (long) RECEIVE_SECONDS);
  curl_easy_setopt (client.curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt (client.curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt (client.curl, CURLOPT_INTERLEAVEFUNCTION, on_interleaved);
  /* on_interleaved is the one callback that needs the client, for its packet count. */
  curl_easy_setopt (client.curl, CURLOPT_INTERLEAVEDATA, &client);
  for (int i = 2; i < argc && status == 0; i++)
    status = run_step (&client, argv[i]);
  curl_easy_cleanup (client.curl);
  curl_global_cleanup ();
  if (client.udp_socket >= 0)
    close (client.udp_socket);
  /* A failed step ends with 1, which keeps it apart from the 2 of a usage error. */
  return status == 0 ? 0 : 1;
}
