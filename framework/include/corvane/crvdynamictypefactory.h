/* CrvDynamicTypeFactory: a feature that makes a GType known through the
 * registry (for types that a plugin defines and others look up by name). */
#pragma once

#include <corvane/crvpluginfeature.h>

G_BEGIN_DECLS

#define CRV_TYPE_DYNAMIC_TYPE_FACTORY (crv_dynamic_type_factory_get_type ())
#define CRV_DYNAMIC_TYPE_FACTORY(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_DYNAMIC_TYPE_FACTORY, CrvDynamicTypeFactory))
#define CRV_IS_DYNAMIC_TYPE_FACTORY(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_DYNAMIC_TYPE_FACTORY))

typedef struct _CrvDynamicTypeFactoryClass CrvDynamicTypeFactoryClass;

GType crv_dynamic_type_factory_get_type (void);

/* The feature is named after the type. */
gboolean crv_dynamic_type_register (CrvPlugin *plugin, GType type);
/* 0 when no such feature is registered. */
GType crv_dynamic_type_factory_load (const gchar *factoryname);

G_END_DECLS
