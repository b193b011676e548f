/* CrvTracer: the base of tracers, configured through "params"; and the
 * factory that registers a tracer type. */
#pragma once

#include <corvane/crvobject.h>
#include <corvane/crvpluginfeature.h>

G_BEGIN_DECLS

#define CRV_TYPE_TRACER (crv_tracer_get_type ())
#define CRV_TRACER(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_TRACER, CrvTracer))
#define CRV_IS_TRACER(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_TRACER))
#define CRV_TRACER_CLASS(klass) (G_TYPE_CHECK_CLASS_CAST ((klass), CRV_TYPE_TRACER, CrvTracerClass))
#define CRV_TRACER_GET_CLASS(obj) (G_TYPE_INSTANCE_GET_CLASS ((obj), CRV_TYPE_TRACER, CrvTracerClass))

typedef struct _CrvTracerClass CrvTracerClass;
typedef struct _CrvTracerPrivate CrvTracerPrivate;

struct _CrvTracer {
  CrvObject parent;
  /*< private >*/
  CrvTracerPrivate *priv;
  gpointer _crv_reserved[4];
};

struct _CrvTracerClass {
  CrvObjectClass parent_class;
  /* Called once CRV_TRACERS has switched the tracer on for the process; a
   * tracer that is only made (to be shown, say) is never started. It
   * stops when it is disposed. */
  void (*start) (CrvTracer *tracer);
  gpointer _crv_reserved[3];
};

GType crv_tracer_get_type (void);

#define CRV_TYPE_TRACER_FACTORY (crv_tracer_factory_get_type ())
#define CRV_TRACER_FACTORY(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_TRACER_FACTORY, CrvTracerFactory))
#define CRV_IS_TRACER_FACTORY(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_TRACER_FACTORY))

typedef struct _CrvTracerFactoryClass CrvTracerFactoryClass;

GType crv_tracer_factory_get_type (void);

gboolean crv_tracer_register (CrvPlugin *plugin, const gchar *name, GType type);
/* Free with crv_plugin_feature_list_free. */
GList *crv_tracer_factory_get_list (void);
GType crv_tracer_factory_get_tracer_type (CrvTracerFactory *factory);

G_END_DECLS
