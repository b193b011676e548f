/* CrvBaseTransform: the base of filters with one sink and one source pad
 * that work on each buffer in place or make a new one, with caps that may
 * change on the way. Caps queries travel through transform_caps; a caps
 * event from upstream is transformed, fixated against downstream and set.
 * Events and other queries pass through. */
#pragma once

#include <corvane/crvelement.h>
#include <corvane/crvevent.h>

G_BEGIN_DECLS

#define CRV_TYPE_BASE_TRANSFORM (crv_base_transform_get_type ())
#define CRV_BASE_TRANSFORM(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_BASE_TRANSFORM, CrvBaseTransform))
#define CRV_BASE_TRANSFORM_CLASS(klass) \
  (G_TYPE_CHECK_CLASS_CAST ((klass), CRV_TYPE_BASE_TRANSFORM, CrvBaseTransformClass))
#define CRV_IS_BASE_TRANSFORM(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_BASE_TRANSFORM))
#define CRV_BASE_TRANSFORM_GET_CLASS(obj) \
  (G_TYPE_INSTANCE_GET_CLASS ((obj), CRV_TYPE_BASE_TRANSFORM, CrvBaseTransformClass))

typedef struct _CrvBaseTransform CrvBaseTransform;
typedef struct _CrvBaseTransformClass CrvBaseTransformClass;
typedef struct _CrvBaseTransformPrivate CrvBaseTransformPrivate;

struct _CrvBaseTransform {
  CrvElement element;

  /*< public >*/
  /* the pads made from the class's "sink" and "src" templates */
  CrvPad *sinkpad;
  CrvPad *srcpad;
  /* with the sink pad's stream lock */
  CrvSegment segment;

  /*< private >*/
  CrvBaseTransformPrivate *priv;
};

struct _CrvBaseTransformClass {
  CrvElementClass parent_class;

  gboolean (*start) (CrvBaseTransform *trans);
  gboolean (*stop) (CrvBaseTransform *trans);

  /* The caps on the other side for caps on the pad of direction (default:
   * the same caps), within filter when given. */
  CrvCaps *(*transform_caps) (CrvBaseTransform *trans, CrvPadDirection direction, CrvCaps *caps,
      CrvCaps *filter);
  /* Picks fixed caps out of othercaps for caps on the pad of direction
   * (default: crv_caps_fixate); takes othercaps. */
  CrvCaps *(*fixate_caps) (CrvBaseTransform *trans, CrvPadDirection direction, CrvCaps *caps,
      CrvCaps *othercaps);
  /* The caps of both sides once they are agreed; FALSE refuses them. */
  gboolean (*set_caps) (CrvBaseTransform *trans, CrvCaps *incaps, CrvCaps *outcaps);

  gboolean (*sink_event) (CrvBaseTransform *trans, CrvEvent *event);
  gboolean (*src_event) (CrvBaseTransform *trans, CrvEvent *event);
  /* A query on the pad of direction before the defaults. */
  gboolean (*query) (CrvBaseTransform *trans, CrvPadDirection direction, CrvQuery *query);

  /* One of the two: the buffer changed in place, or a new output buffer
   * made from it (the input stays the caller's). Neither: pass through. */
  CrvFlowReturn (*transform_ip) (CrvBaseTransform *trans, CrvBuffer *buffer);
  CrvFlowReturn (*transform) (CrvBaseTransform *trans, CrvBuffer *inbuf, CrvBuffer **outbuf);

  /*< private >*/
  gpointer _crv_reserved[8];
};

GType crv_base_transform_get_type (void);

G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvBaseTransform, crv_object_unref)

G_END_DECLS
