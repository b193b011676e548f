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

/* Hooks: the callback of a hook is called in the thread that does the
 * work, with the tracer, the time stamp (crv_util_get_timestamp) and the
 * hook's arguments, in registration order:
 *
 *   "pad-push-pre"                (tracer, ts, CrvPad *, CrvBuffer *)
 *   "pad-push-post"               (tracer, ts, CrvPad *, CrvFlowReturn)
 *   "pad-push-event-pre"          (tracer, ts, CrvPad *, CrvEvent *)
 *   "pad-push-event-post"         (tracer, ts, CrvPad *, gboolean result)
 *   "pad-query-pre"               (tracer, ts, CrvPad *, CrvQuery *)
 *   "pad-query-post"              (tracer, ts, CrvPad *, CrvQuery *, gboolean result)
 *   "element-post-message-pre"    (tracer, ts, CrvElement *, CrvMessage *)
 *   "element-post-message-post"   (tracer, ts, CrvElement *, gboolean result)
 *   "element-change-state-pre"    (tracer, ts, CrvElement *, CrvStateChange)
 *   "element-change-state-post"   (tracer, ts, CrvElement *, CrvStateChange, CrvStateChangeResult)
 *   "bin-add-pre"                 (tracer, ts, CrvBin *, CrvElement *)
 *   "bin-add-post"                (tracer, ts, CrvBin *, CrvElement *, gboolean success)
 *   "bin-remove-pre"              (tracer, ts, CrvBin *, CrvElement *)
 *   "bin-remove-post"             (tracer, ts, CrvBin *, gboolean success)
 *
 * The objects are borrowed for the call; a post hook's message or buffer
 * may be gone. An unknown name is refused (FALSE). The tracer's hooks go
 * with it. */
gboolean crv_tracing_register_hook (CrvTracer *tracer, const gchar *detail, GCallback func);
/* Free with crv_plugin_feature_list_free. */
GList *crv_tracer_factory_get_list (void);
GType crv_tracer_factory_get_tracer_type (CrvTracerFactory *factory);

G_END_DECLS
