/* CrvBaseSrc: the base of sources with one streaming thread. The task on
 * the source pad negotiates, sends the stream's start, caps and segment,
 * then pushes the buffers that the subclass creates until the end of the
 * stream, an error or a flush. Live sources answer NO_PREROLL and stream
 * only in PLAYING. Seeks (with rate) flush, take the new segment and start
 * again from it. */
#pragma once

#include <corvane/crvelement.h>
#include <corvane/crvevent.h>

G_BEGIN_DECLS

#define CRV_TYPE_BASE_SRC (crv_base_src_get_type ())
#define CRV_BASE_SRC(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_BASE_SRC, CrvBaseSrc))
#define CRV_BASE_SRC_CLASS(klass) (G_TYPE_CHECK_CLASS_CAST ((klass), CRV_TYPE_BASE_SRC, CrvBaseSrcClass))
#define CRV_IS_BASE_SRC(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_BASE_SRC))
#define CRV_BASE_SRC_GET_CLASS(obj) (G_TYPE_INSTANCE_GET_CLASS ((obj), CRV_TYPE_BASE_SRC, CrvBaseSrcClass))

typedef struct _CrvBaseSrc CrvBaseSrc;
typedef struct _CrvBaseSrcClass CrvBaseSrcClass;
typedef struct _CrvBaseSrcPrivate CrvBaseSrcPrivate;

struct _CrvBaseSrc {
  CrvElement element;

  /*< public >*/
  /* the pad made from the class's "src" template */
  CrvPad *srcpad;
  /* with the stream lock of srcpad: the segment being played (create moves
   * its position on) and the bytes handed out so far */
  CrvSegment segment;
  guint64 offset;

  /*< private >*/
  CrvBaseSrcPrivate *priv;
};

struct _CrvBaseSrcClass {
  CrvElementClass parent_class;

  /* READY to PAUSED and back; FALSE fails the state change (after posting
   * an error). */
  gboolean (*start) (CrvBaseSrc *src);
  gboolean (*stop) (CrvBaseSrc *src);

  /* Negotiation, in the streaming thread before the first buffer. The
   * default negotiate asks get_caps (default: the pad template's caps)
   * within what the peer accepts, fixates (default: crv_caps_fixate) and
   * sets the result; FALSE ends the stream with not-negotiated. Caps that
   * stay ANY are not sent. */
  CrvCaps *(*get_caps) (CrvBaseSrc *src, CrvCaps *filter);
  CrvCaps *(*fixate) (CrvBaseSrc *src, CrvCaps *caps);
  gboolean (*set_caps) (CrvBaseSrc *src, CrvCaps *caps);
  gboolean (*negotiate) (CrvBaseSrc *src);

  /* The next buffer at segment.position, which it moves on; CRV_FLOW_EOS
   * at the end; CRV_FLOW_ERROR after posting an error. */
  CrvFlowReturn (*create) (CrvBaseSrc *src, guint64 offset, CrvBuffer **buffer);

  gboolean (*is_seekable) (CrvBaseSrc *src);
  /* The new segment of a seek, under the stream lock; may adjust it. */
  gboolean (*do_seek) (CrvBaseSrc *src, CrvSegment *segment);
  /* In time, CRV_CLOCK_TIME_NONE when unknown. */
  CrvClockTime (*get_duration) (CrvBaseSrc *src);

  /* Queries and upstream events that reach the source; the defaults
   * answer position, duration, seeking, latency and caps, and take seeks,
   * EOS and latency. */
  gboolean (*query) (CrvBaseSrc *src, CrvQuery *query);
  gboolean (*event) (CrvBaseSrc *src, CrvEvent *event);

  /*< private >*/
  gpointer _crv_reserved[8];
};

GType crv_base_src_get_type (void);

/* Set before READY to PAUSED or in start. */
void crv_base_src_set_live (CrvBaseSrc *src, gboolean live);
gboolean crv_base_src_is_live (CrvBaseSrc *src);
/* The segment's format (bytes by default). */
void crv_base_src_set_format (CrvBaseSrc *src, CrvFormat format);
/* -1: no limit; read at READY to PAUSED. */
void crv_base_src_set_num_buffers (CrvBaseSrc *src, gint num_buffers);
/* The smallest latency a live source reports (default 0). */
void crv_base_src_set_latency (CrvBaseSrc *src, CrvClockTime min_latency);
/* Sets the pad's caps (set_caps, then a caps event); FALSE when refused. */
gboolean crv_base_src_set_caps (CrvBaseSrc *src, CrvCaps *caps);

G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvBaseSrc, crv_object_unref)

G_END_DECLS
