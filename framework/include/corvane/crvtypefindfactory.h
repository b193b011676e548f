/* CrvTypeFindFactory: a registered type finder with its extensions and the
 * caps it can suggest. */
#pragma once

#include <corvane/crvpluginfeature.h>
#include <corvane/crvcaps.h>

G_BEGIN_DECLS

#define CRV_TYPE_TYPE_FIND_FACTORY (crv_type_find_factory_get_type ())
#define CRV_TYPE_FIND_FACTORY(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_TYPE_FIND_FACTORY, CrvTypeFindFactory))
#define CRV_IS_TYPE_FIND_FACTORY(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_TYPE_FIND_FACTORY))

typedef struct _CrvTypeFindFactoryClass CrvTypeFindFactoryClass;
typedef void (*CrvTypeFindFunction) (CrvTypeFind *find, gpointer user_data);

GType crv_type_find_factory_get_type (void);

/* extensions: comma-separated ("ogg,oga"), or NULL; possible_caps may be
 * NULL (a reference is taken). */
gboolean crv_type_find_register (CrvPlugin *plugin, const gchar *name, guint rank, CrvTypeFindFunction func,
    const gchar *extensions, CrvCaps *possible_caps, gpointer data, GDestroyNotify data_notify);

/* Every type finder, highest rank first; free with crv_plugin_feature_list_free. */
GList *crv_type_find_factory_get_list (void);
/* Owned by the factory; NULL when it names none. */
const gchar *const *crv_type_find_factory_get_extensions (CrvTypeFindFactory *factory);
CrvCaps *crv_type_find_factory_get_caps (CrvTypeFindFactory *factory);
gboolean crv_type_find_factory_has_function (CrvTypeFindFactory *factory);
void crv_type_find_factory_call_function (CrvTypeFindFactory *factory, CrvTypeFind *find);

G_END_DECLS
