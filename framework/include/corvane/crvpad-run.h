/* Linking and data flow of pads: links, pushing buffers and events,
 * queries, activation and streaming tasks; element links built on them;
 * ghost pads of bins. */
#pragma once

#include <corvane/crvpad.h>
#include <corvane/crvtask.h>

G_BEGIN_DECLS

CrvPadLinkReturn crv_pad_link (CrvPad *srcpad, CrvPad *sinkpad);
gboolean crv_pad_unlink (CrvPad *srcpad, CrvPad *sinkpad);
gboolean crv_pad_can_link (CrvPad *srcpad, CrvPad *sinkpad);
const gchar *crv_pad_link_get_name (CrvPadLinkReturn ret);
const gchar *crv_flow_get_name (CrvFlowReturn ret);

/* Takes the buffer. */
CrvFlowReturn crv_pad_push (CrvPad *pad, CrvBuffer *buffer);
/* Takes the event: to the peer (downstream from a source pad, upstream
 * from a sink pad). */
gboolean crv_pad_push_event (CrvPad *pad, CrvEvent *event);
/* Takes the event: handled by the pad itself. */
gboolean crv_pad_send_event (CrvPad *pad, CrvEvent *event);
/* Forwards to every pad of the other direction of the pad's element. */
gboolean crv_pad_event_default (CrvPad *pad, CrvObject *parent, CrvEvent *event);
gboolean crv_pad_query (CrvPad *pad, CrvQuery *query);
gboolean crv_pad_peer_query (CrvPad *pad, CrvQuery *query);
gboolean crv_pad_query_default (CrvPad *pad, CrvObject *parent, CrvQuery *query);
/* New caps: what the pad (or its peer) could take, within filter. */
CrvCaps *crv_pad_query_caps (CrvPad *pad, CrvCaps *filter);
CrvCaps *crv_pad_peer_query_caps (CrvPad *pad, CrvCaps *filter);
gboolean crv_pad_query_accept_caps (CrvPad *pad, CrvCaps *caps);
gboolean crv_pad_peer_query_accept_caps (CrvPad *pad, CrvCaps *caps);
gboolean crv_pad_query_position (CrvPad *pad, CrvFormat format, gint64 *cur);
gboolean crv_pad_query_duration (CrvPad *pad, CrvFormat format, gint64 *duration);

/* Activation: active pads pass data, inactive ones refuse it (flushing). */
gboolean crv_pad_set_active (CrvPad *pad, gboolean active);
gboolean crv_pad_is_active (CrvPad *pad);
void crv_pad_set_flushing (CrvPad *pad, gboolean flushing);
gboolean crv_pad_is_flushing (CrvPad *pad);
/* Sets the pad's caps and sends a caps event along. */
gboolean crv_pad_set_caps (CrvPad *pad, CrvCaps *caps);

gboolean crv_pad_start_task (CrvPad *pad, CrvTaskFunction func, gpointer user_data, GDestroyNotify notify);
gboolean crv_pad_pause_task (CrvPad *pad);
/* Stops the task and waits for its thread. */
gboolean crv_pad_stop_task (CrvPad *pad);

/* ---- sticky events ------------------------------------------------------------ */

/* The last stream-start, caps, segment, tag, TOC and EOS that passed a pad
 * stay on it (a new stream-start drops the EOS, a flush-stop the segment
 * and the EOS). A source pad hands them to a peer linked later, in that
 * order, before the next buffer or serialized event; caps that the peer
 * refuses make that push not-negotiated. */
gboolean crv_event_is_sticky (CrvEvent *event);
/* A new reference, or NULL. */
CrvEvent *crv_pad_get_sticky_event (CrvPad *pad, CrvEventType type);
/* Calls func with each of the pad's sticky events in their order (borrowed
 * for the call) while it returns TRUE. */
typedef gboolean (*CrvPadStickyEventsForeachFunction) (CrvPad *pad, CrvEvent *event, gpointer user_data);
void crv_pad_sticky_events_foreach (CrvPad *pad, CrvPadStickyEventsForeachFunction func, gpointer user_data);
/* The stream id of the pad's stream-start (a new text), or NULL. */
gchar *crv_pad_get_stream_id (CrvPad *pad);

/* ---- probes -------------------------------------------------------------------- */

typedef enum {
  CRV_PAD_PROBE_TYPE_INVALID = 0,
  CRV_PAD_PROBE_TYPE_IDLE = (1 << 0),
  CRV_PAD_PROBE_TYPE_BLOCK = (1 << 1),
  CRV_PAD_PROBE_TYPE_BUFFER = (1 << 4),
  CRV_PAD_PROBE_TYPE_EVENT_DOWNSTREAM = (1 << 6),
  CRV_PAD_PROBE_TYPE_EVENT_UPSTREAM = (1 << 7),
  CRV_PAD_PROBE_TYPE_EVENT_FLUSH = (1 << 8),
  CRV_PAD_PROBE_TYPE_QUERY_DOWNSTREAM = (1 << 9),
  CRV_PAD_PROBE_TYPE_QUERY_UPSTREAM = (1 << 10),
  CRV_PAD_PROBE_TYPE_PUSH = (1 << 12),
  CRV_PAD_PROBE_TYPE_BLOCKING = CRV_PAD_PROBE_TYPE_IDLE | CRV_PAD_PROBE_TYPE_BLOCK,
  CRV_PAD_PROBE_TYPE_DATA_DOWNSTREAM = CRV_PAD_PROBE_TYPE_BUFFER | CRV_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
  CRV_PAD_PROBE_TYPE_DATA_UPSTREAM = CRV_PAD_PROBE_TYPE_EVENT_UPSTREAM,
  CRV_PAD_PROBE_TYPE_DATA_BOTH = CRV_PAD_PROBE_TYPE_DATA_DOWNSTREAM | CRV_PAD_PROBE_TYPE_DATA_UPSTREAM,
  CRV_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM = CRV_PAD_PROBE_TYPE_BLOCK | CRV_PAD_PROBE_TYPE_DATA_DOWNSTREAM,
  CRV_PAD_PROBE_TYPE_BLOCK_UPSTREAM = CRV_PAD_PROBE_TYPE_BLOCK | CRV_PAD_PROBE_TYPE_DATA_UPSTREAM,
  CRV_PAD_PROBE_TYPE_EVENT_BOTH = CRV_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | CRV_PAD_PROBE_TYPE_EVENT_UPSTREAM,
  CRV_PAD_PROBE_TYPE_QUERY_BOTH = CRV_PAD_PROBE_TYPE_QUERY_DOWNSTREAM | CRV_PAD_PROBE_TYPE_QUERY_UPSTREAM,
  CRV_PAD_PROBE_TYPE_ALL_BOTH = CRV_PAD_PROBE_TYPE_DATA_BOTH | CRV_PAD_PROBE_TYPE_QUERY_BOTH
} CrvPadProbeType;

typedef enum {
  CRV_PAD_PROBE_DROP,    /* the item goes no further (a query: unanswered) */
  CRV_PAD_PROBE_OK,      /* it passes; a blocking probe keeps it waiting */
  CRV_PAD_PROBE_REMOVE,  /* it passes and the probe goes */
  CRV_PAD_PROBE_PASS,    /* it passes, even a blocking probe */
  CRV_PAD_PROBE_HANDLED  /* the probe took it (a query: answered) */
} CrvPadProbeReturn;

typedef struct {
  CrvPadProbeType type; /* what passes, with BLOCK or IDLE for those probes */
  gulong id;
  gpointer data;        /* the buffer, event or query; a probe may replace it */
} CrvPadProbeInfo;

#define CRV_PAD_PROBE_INFO_TYPE(info) ((info)->type)
#define CRV_PAD_PROBE_INFO_ID(info) ((info)->id)
#define CRV_PAD_PROBE_INFO_BUFFER(info) ((CrvBuffer *) (info)->data)
#define CRV_PAD_PROBE_INFO_EVENT(info) ((CrvEvent *) (info)->data)
#define CRV_PAD_PROBE_INFO_QUERY(info) ((CrvQuery *) (info)->data)

typedef CrvPadProbeReturn (*CrvPadProbeCallback) (CrvPad *pad, CrvPadProbeInfo *info, gpointer user_data);

/* Calls back for every item of the mask's kinds that the pad pushes or
 * receives (no kind: every kind). BLOCK: the item waits in the streaming
 * thread while the probe stays (a flush ends the wait). IDLE: called at
 * once when nothing passes the pad, else when the item in passage is done;
 * it blocks like BLOCK until removed. Flush events reach only probes with
 * EVENT_FLUSH. Returns the id (0 when an IDLE probe was done at once). */
gulong crv_pad_add_probe (CrvPad *pad, CrvPadProbeType mask, CrvPadProbeCallback callback, gpointer user_data,
    GDestroyNotify destroy_data);
void crv_pad_remove_probe (CrvPad *pad, gulong id);
/* TRUE while a streaming thread waits in a blocking probe of the pad. */
gboolean crv_pad_is_blocked (CrvPad *pad);

/* Element links. A NULL pad name picks the first pad that can link, or a
 * request pad. */
gboolean crv_element_link (CrvElement *src, CrvElement *dest);
gboolean crv_element_link_many (CrvElement *element_1, CrvElement *element_2, ...) G_GNUC_NULL_TERMINATED;
gboolean crv_element_link_pads (CrvElement *src, const gchar *srcpadname, CrvElement *dest,
    const gchar *destpadname);
/* With caps, a "capsfilter" is put between the two. */
gboolean crv_element_link_filtered (CrvElement *src, CrvElement *dest, CrvCaps *filter);
gboolean crv_element_link_pads_filtered (CrvElement *src, const gchar *srcpadname, CrvElement *dest,
    const gchar *destpadname, CrvCaps *filter);
void crv_element_unlink (CrvElement *src, CrvElement *dest);
void crv_element_unlink_many (CrvElement *element_1, CrvElement *element_2, ...) G_GNUC_NULL_TERMINATED;
/* A pad of the direction without a peer; a new reference or NULL. */
CrvPad *crv_element_get_unlinked_pad (CrvElement *element, CrvPadDirection direction);

/* Ghost pads: a pad of a bin that stands for a pad inside it. */
#define CRV_TYPE_GHOST_PAD (crv_ghost_pad_get_type ())
#define CRV_IS_GHOST_PAD(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_GHOST_PAD))
#define CRV_GHOST_PAD(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_GHOST_PAD, CrvGhostPad))
typedef struct _CrvGhostPad CrvGhostPad;
GType crv_ghost_pad_get_type (void);
CrvPad *crv_ghost_pad_new (const gchar *name, CrvPad *target);
CrvPad *crv_ghost_pad_new_no_target (const gchar *name, CrvPadDirection direction);
/* A new reference, or NULL. */
CrvPad *crv_ghost_pad_get_target (CrvGhostPad *gpad);
gboolean crv_ghost_pad_set_target (CrvGhostPad *gpad, CrvPad *newtarget);
/* The ghost pad's inner pad, linked to the target. */
CrvPad *crv_ghost_pad_get_internal (CrvGhostPad *gpad);

G_END_DECLS
