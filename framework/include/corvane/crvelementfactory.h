/* CrvElementFactory: makes elements of one registered type and tells its
 * metadata, pad templates and URI handling without making one. */
#pragma once

#include <corvane/crvpluginfeature.h>
#include <corvane/crvelement.h>
#include <corvane/crvurihandler.h>

G_BEGIN_DECLS

#define CRV_TYPE_ELEMENT_FACTORY (crv_element_factory_get_type ())
#define CRV_ELEMENT_FACTORY(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_ELEMENT_FACTORY, CrvElementFactory))
#define CRV_IS_ELEMENT_FACTORY(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_ELEMENT_FACTORY))

typedef struct _CrvElementFactoryClass CrvElementFactoryClass;

GType crv_element_factory_get_type (void);

/* Registers type under name; plugin may be NULL for an element of a
 * program. */
gboolean crv_element_register (CrvPlugin *plugin, const gchar *name, guint rank, GType type);

/* Registers one of a family of element types that share their class and
 * instance layout and differ by their class data (a row of a table): the
 * type is made once per process, since a module may be loaded again. */
gboolean crv_element_register_variant (CrvPlugin *plugin, const gchar *name, guint rank, GType parent,
    const gchar *type_name, guint16 class_size, GClassInitFunc class_init, gconstpointer class_data,
    guint16 instance_size, GInstanceInitFunc instance_init);
/* Marks an element type that documentation tools pass over. */
void crv_element_type_set_skip_documentation (GType type);

/* New references, or NULL. */
CrvElementFactory *crv_element_factory_find (const gchar *name);
CrvElement *crv_element_factory_create (CrvElementFactory *factory, const gchar *name);
CrvElement *crv_element_factory_make (const gchar *factoryname, const gchar *name);

GType crv_element_factory_get_element_type (CrvElementFactory *factory);
/* Owned by the factory. */
const gchar *crv_element_factory_get_metadata (CrvElementFactory *factory, const gchar *key);
/* The keys in the class's order, a new vector. */
gchar **crv_element_factory_get_metadata_keys (CrvElementFactory *factory);
const gchar *crv_element_factory_get_longname (CrvElementFactory *factory);
const gchar *crv_element_factory_get_klass (CrvElementFactory *factory);
const gchar *crv_element_factory_get_description (CrvElementFactory *factory);
const gchar *crv_element_factory_get_author (CrvElementFactory *factory);
gboolean crv_element_factory_get_skip_documentation (CrvElementFactory *factory);

guint crv_element_factory_get_num_pad_templates (CrvElementFactory *factory);
/* CrvStaticPadTemplate* in the class's order, owned by the factory. */
const GList *crv_element_factory_get_static_pad_templates (CrvElementFactory *factory);
gboolean crv_element_factory_can_sink_any_caps (CrvElementFactory *factory, const CrvCaps *caps);
gboolean crv_element_factory_can_src_any_caps (CrvElementFactory *factory, const CrvCaps *caps);

CrvURIType crv_element_factory_get_uri_type (CrvElementFactory *factory);
/* Owned by the factory; NULL when the element handles no URI. */
const gchar *const *crv_element_factory_get_uri_protocols (CrvElementFactory *factory);
gboolean crv_element_factory_has_interface (CrvElementFactory *factory, const gchar *interfacename);

/* Kinds of element, from the words of their "klass" metadata. */
typedef guint64 CrvElementFactoryListType;
#define CRV_ELEMENT_FACTORY_TYPE_DECODER ((CrvElementFactoryListType) 1 << 0)
#define CRV_ELEMENT_FACTORY_TYPE_ENCODER ((CrvElementFactoryListType) 1 << 1)
#define CRV_ELEMENT_FACTORY_TYPE_SINK ((CrvElementFactoryListType) 1 << 2)
#define CRV_ELEMENT_FACTORY_TYPE_SRC ((CrvElementFactoryListType) 1 << 3)
#define CRV_ELEMENT_FACTORY_TYPE_MUXER ((CrvElementFactoryListType) 1 << 4)
#define CRV_ELEMENT_FACTORY_TYPE_DEMUXER ((CrvElementFactoryListType) 1 << 5)
#define CRV_ELEMENT_FACTORY_TYPE_PARSER ((CrvElementFactoryListType) 1 << 6)
#define CRV_ELEMENT_FACTORY_TYPE_PAYLOADER ((CrvElementFactoryListType) 1 << 7)
#define CRV_ELEMENT_FACTORY_TYPE_DEPAYLOADER ((CrvElementFactoryListType) 1 << 8)
#define CRV_ELEMENT_FACTORY_TYPE_FORMATTER ((CrvElementFactoryListType) 1 << 9)
#define CRV_ELEMENT_FACTORY_TYPE_DECRYPTOR ((CrvElementFactoryListType) 1 << 10)
#define CRV_ELEMENT_FACTORY_TYPE_ENCRYPTOR ((CrvElementFactoryListType) 1 << 11)
#define CRV_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO ((CrvElementFactoryListType) 1 << 49)
#define CRV_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO ((CrvElementFactoryListType) 1 << 50)
#define CRV_ELEMENT_FACTORY_TYPE_MEDIA_IMAGE ((CrvElementFactoryListType) 1 << 51)
#define CRV_ELEMENT_FACTORY_TYPE_MEDIA_SUBTITLE ((CrvElementFactoryListType) 1 << 52)
#define CRV_ELEMENT_FACTORY_TYPE_MEDIA_METADATA ((CrvElementFactoryListType) 1 << 53)
#define CRV_ELEMENT_FACTORY_TYPE_ANY ((CrvElementFactoryListType) ((1 << 12) - 1))
#define CRV_ELEMENT_FACTORY_TYPE_MEDIA_ANY (~((CrvElementFactoryListType) 0) << 48)
#define CRV_ELEMENT_FACTORY_TYPE_AUDIOVIDEO_SINKS (CRV_ELEMENT_FACTORY_TYPE_SINK \
    | CRV_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO | CRV_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO \
    | CRV_ELEMENT_FACTORY_TYPE_MEDIA_IMAGE)
#define CRV_ELEMENT_FACTORY_TYPE_DECODABLE (CRV_ELEMENT_FACTORY_TYPE_DECODER \
    | CRV_ELEMENT_FACTORY_TYPE_DEMUXER | CRV_ELEMENT_FACTORY_TYPE_DEPAYLOADER \
    | CRV_ELEMENT_FACTORY_TYPE_PARSER | CRV_ELEMENT_FACTORY_TYPE_DECRYPTOR)

/* Whether the factory is of every kind of type's lower bits and, when media
 * bits are given, of one of them. */
gboolean crv_element_factory_list_is_type (CrvElementFactory *factory, CrvElementFactoryListType type);
/* Factories of the kind with at least minrank, highest rank first; free
 * with crv_plugin_feature_list_free. */
GList *crv_element_factory_list_get_elements (CrvElementFactoryListType type, guint minrank);
/* The factories of list that have a pad template of direction whose caps
 * can intersect caps (all of them when subsetonly is FALSE). */
GList *crv_element_factory_list_filter (GList *list, const CrvCaps *caps, CrvPadDirection direction,
    gboolean subsetonly);

G_END_DECLS
