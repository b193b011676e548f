/* CrvElementFactory: registration of element types and making elements. */
#include "crv-private.h"

#include <string.h>

/* Keeps a registry entry for each registered element type, so callers can search by name, kind,
   rank or caps without making an instance. Registration copies the type's class data into a
   factory and hands that to the plugin feature registry; the getters and matchers below then read
   those copies. Creation goes the other way, from a name to a factory to a new object of the
   stored type. The pad template list, metadata and protocol array are owned by the factory and
   live until its finalize, so pointers handed out by the getters must not outlive it. */
struct _CrvElementFactory {
  CrvPluginFeature feature;
  GType type;
  CrvStructure *metadata;
  GList *staticpadtemplates; /* CrvStaticPadTemplate*, owned */
  guint numpadtemplates;
  CrvURIType uri_type;
  gchar **uri_protocols;
  GList *interfaces; /* interned names */
};

struct _CrvElementFactoryClass {
  CrvPluginFeatureClass parent_class;
};

/* Also defines crv_element_factory_parent_class, which finalize needs to chain up. */
G_DEFINE_TYPE (CrvElementFactory, crv_element_factory, CRV_TYPE_PLUGIN_FEATURE)

static GQuark skip_documentation_quark;

/* Frees one copy built by read_class. The casts drop const because both strings were allocated for
   that copy, not borrowed from the element class. */
static void
free_static_template (gpointer data)
{
  CrvStaticPadTemplate *templ = data;
  g_free ((gchar *) templ->name_template);
  g_free ((gchar *) templ->static_caps.string);
  crv_static_caps_cleanup (&templ->static_caps);
  g_free (templ);
}

static void
crv_element_factory_finalize (GObject *object)
{
  CrvElementFactory *factory = CRV_ELEMENT_FACTORY (object);
  /* Metadata is still NULL if the factory dies before read_class has filled it. */
  if (factory->metadata)
    crv_structure_free (factory->metadata);
  g_list_free_full (factory->staticpadtemplates, free_static_template);
  g_strfreev (factory->uri_protocols);
  /* Frees the list cells only: the names are interned strings, which GLib keeps for the life of
     the process. */
  g_list_free (factory->interfaces);
  /* Chaining up comes last, since the parent's finalize ends with the instance memory being
     released. */
  G_OBJECT_CLASS (crv_element_factory_parent_class)->finalize (object);
}

static void
crv_element_factory_class_init (CrvElementFactoryClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = crv_element_factory_finalize;
  /* Set here rather than statically, so the quark is 0 until the factory class has been
     initialised once. */
  skip_documentation_quark = g_quark_from_static_string ("crv-skip-documentation");
}

static void
crv_element_factory_init (CrvElementFactory *factory)
{
  (void) factory;
}

void
crv_element_type_set_skip_documentation (GType type)
{
  g_return_if_fail (g_type_is_a (type, CRV_TYPE_ELEMENT));
  /* Taking and dropping a class reference forces class_init to run, which sets
     skip_documentation_quark. Without it, a call made before the first factory exists would store
     the mark under quark 0. */
  g_type_class_unref (g_type_class_ref (CRV_TYPE_ELEMENT_FACTORY));
  /* The mark sits on the GType, not on a factory, so it can be set before or after the type is
     registered. Only its being non-NULL matters. */
  g_type_set_qdata (type, skip_documentation_quark, GINT_TO_POINTER (1));
}

/* Copies the class side the factory tells without making an element. */
static void
read_class (CrvElementFactory *factory, CrvElementClass *klass)
{
  factory->metadata = crv_structure_copy (klass->metadata);
  for (GList *l = klass->padtemplates; l; l = l->next) {
    CrvPadTemplate *templ = l->data;
    /* Zero-filled, so the fields of static_caps other than the string start out empty. */
    CrvStaticPadTemplate *copy = g_new0 (CrvStaticPadTemplate, 1);
    copy->name_template = g_strdup (templ->name_template);
    copy->direction = templ->direction;
    copy->presence = templ->presence;
    /* Caps are kept as text; can_take_caps and the list filter turn them back into caps when they
       need them. */
    copy->static_caps.string = crv_caps_to_string (templ->caps);
    /* Appending keeps the class's template order, and the counter beside it must change with the
       list. */
    factory->staticpadtemplates = g_list_append (factory->staticpadtemplates, copy);
    factory->numpadtemplates++;
  }

  GType type = G_TYPE_FROM_CLASS (klass);
  /* For a type that is no URI handler, uri_type stays zero and uri_protocols stays NULL, as a new
     instance is zero-filled. */
  if (g_type_is_a (type, CRV_TYPE_URI_HANDLER)) {
    CrvUriHandlerInterface *iface = g_type_interface_peek (klass, CRV_TYPE_URI_HANDLER);
    if (iface->get_type)
      factory->uri_type = iface->get_type (type);
    if (iface->get_protocols) {
      const gchar *const *protocols = iface->get_protocols (type);
      /* An empty protocol list is treated like a missing one: the getter then returns NULL, not an
         empty array. */
      if (protocols && *protocols)
        factory->uri_protocols = g_strdupv ((gchar **) protocols);
    }
  }
  guint n = 0;
  /* Includes interfaces inherited from parent types. The array is newly allocated and freed below,
     while the interned names outlast it. */
  GType *interfaces = g_type_interfaces (type, &n);
  for (guint i = 0; i < n; i++)
    factory->interfaces = g_list_append (factory->interfaces, (gpointer) g_intern_string (g_type_name (interfaces[i])));
  g_free (interfaces);
}

gboolean
crv_element_register_variant (CrvPlugin *plugin, const gchar *name, guint rank, GType parent,
    const gchar *type_name, guint16 class_size, GClassInitFunc class_init, gconstpointer class_data,
    guint16 instance_size, GInstanceInitFunc instance_init)
{
  /* A type name that is already known is reused as it is, and parent, sizes and init functions are
     then ignored. This lets one type be registered under several factory names. */
  GType type = g_type_from_name (type_name);
  if (type == 0) {
    const GTypeInfo info = {
      class_size, NULL, NULL, class_init, NULL, class_data, instance_size, 0, instance_init, NULL,
    };
    /* The info may live on the stack because GLib copies it. A failed registration gives type 0,
       which the element check in crv_element_register turns into FALSE. */
    type = g_type_register_static (parent, type_name, &info, 0);
  }
  return crv_element_register (plugin, name, rank, type);
}

/* Registers a type under a factory name. Repeating the same name and type succeeds without a
   second factory, and the first rank stays in force; the same name with another type warns and
   returns FALSE. */
gboolean
crv_element_register (CrvPlugin *plugin, const gchar *name, guint rank, GType type)
{
  g_return_val_if_fail (name != NULL, FALSE);
  g_return_val_if_fail (g_type_is_a (type, CRV_TYPE_ELEMENT), FALSE);

  CrvPluginFeature *existing = crv_registry_find_feature (crv_registry_get (), name, CRV_TYPE_ELEMENT_FACTORY);
  if (existing) {
    gboolean same = CRV_ELEMENT_FACTORY (existing)->type == type;
    /* The lookup returned a reference. The type is compared before this line so that the factory
       is not read after being released. */
    g_object_unref (existing);
    if (!same)
      g_warning ("an element factory named \"%s\" is already registered", name);
    return same;
  }

  CrvElementFactory *factory = g_object_new (CRV_TYPE_ELEMENT_FACTORY, NULL);
  factory->type = type;
  /* Done before the class is referenced, as g_type_class_ref may run the type's class_init. */
  _crv_element_class_set_factory (type, factory);
  CrvElementClass *klass = g_type_class_ref (type);
  read_class (factory, klass);
  g_type_class_unref (klass);
  return _crv_plugin_feature_register (plugin, CRV_PLUGIN_FEATURE (factory), name, rank);
}

/* Returns a new reference that the caller must drop, or NULL if no element factory has that name. */
CrvElementFactory *
crv_element_factory_find (const gchar *name)
{
  g_return_val_if_fail (name != NULL, NULL);
  return (CrvElementFactory *) crv_registry_find_feature (crv_registry_get (), name, CRV_TYPE_ELEMENT_FACTORY);
}

CrvElement *
crv_element_factory_create (CrvElementFactory *factory, const gchar *name)
{
  g_return_val_if_fail (CRV_IS_ELEMENT_FACTORY (factory), NULL);
  /* GObject cannot instantiate an abstract type, though such a type can still be registered and
     queried. */
  if (G_TYPE_IS_ABSTRACT (factory->type))
    return NULL;
  /* A default name is built only when the caller gives none; otherwise this is NULL, which g_free
     accepts. */
  gchar *default_name = name ? NULL : _crv_object_make_default_name (CRV_OBJECT_NAME (factory));
  CrvElement *element = g_object_new (factory->type, "name", name ? name : default_name, NULL);
  g_free (default_name);
  if (!element)
    return NULL;
  /* an element that is no longer floating belongs to someone already */
  if (!g_object_is_floating (element))
    g_warning ("the element made by factory \"%s\" is not floating", CRV_OBJECT_NAME (factory));
  return element;
}

/* Finds and creates in one step. The result is NULL for an unknown factory name, and otherwise
   whatever crv_element_factory_create returns, normally a floating element. */
CrvElement *
crv_element_factory_make (const gchar *factoryname, const gchar *name)
{
  g_return_val_if_fail (factoryname != NULL, NULL);
  CrvElementFactory *factory = crv_element_factory_find (factoryname);
  if (!factory)
    return NULL;
  CrvElement *element = crv_element_factory_create (factory, name);
  /* Drops the reference from the lookup; the element is returned separately. */
  g_object_unref (factory);
  return element;
}

GType
crv_element_factory_get_element_type (CrvElementFactory *factory)
{
  g_return_val_if_fail (CRV_IS_ELEMENT_FACTORY (factory), 0);
  return factory->type;
}

const gchar *
crv_element_factory_get_metadata (CrvElementFactory *factory, const gchar *key)
{
  g_return_val_if_fail (CRV_IS_ELEMENT_FACTORY (factory), NULL);
  g_return_val_if_fail (key != NULL, NULL);
  return crv_structure_get_string (factory->metadata, key);
}

gchar **
crv_element_factory_get_metadata_keys (CrvElementFactory *factory)
{
  g_return_val_if_fail (CRV_IS_ELEMENT_FACTORY (factory), NULL);
  return _crv_metadata_keys (factory->metadata);
}

const gchar *crv_element_factory_get_longname (CrvElementFactory *factory) { return crv_element_factory_get_metadata (factory, CRV_ELEMENT_METADATA_LONGNAME); }
const gchar *crv_element_factory_get_klass (CrvElementFactory *factory) { return crv_element_factory_get_metadata (factory, CRV_ELEMENT_METADATA_KLASS); }
const gchar *crv_element_factory_get_description (CrvElementFactory *factory) { return crv_element_factory_get_metadata (factory, CRV_ELEMENT_METADATA_DESCRIPTION); }
const gchar *crv_element_factory_get_author (CrvElementFactory *factory) { return crv_element_factory_get_metadata (factory, CRV_ELEMENT_METADATA_AUTHOR); }

gboolean
crv_element_factory_get_skip_documentation (CrvElementFactory *factory)
{
  g_return_val_if_fail (CRV_IS_ELEMENT_FACTORY (factory), FALSE);
  /* Reads the mark live from the type, so a mark set after registration is seen too. */
  return g_type_get_qdata (factory->type, skip_documentation_quark) != NULL;
}

guint
crv_element_factory_get_num_pad_templates (CrvElementFactory *factory)
{
  g_return_val_if_fail (CRV_IS_ELEMENT_FACTORY (factory), 0);
  return factory->numpadtemplates;
}

/* The list and its templates stay with the factory: callers must neither change nor free them. */
const GList *
crv_element_factory_get_static_pad_templates (CrvElementFactory *factory)
{
  g_return_val_if_fail (CRV_IS_ELEMENT_FACTORY (factory), NULL);
  return factory->staticpadtemplates;
}

/* True as soon as one template of the given direction shares some format with caps; a partial
   overlap is enough. A factory with no template in that direction gives FALSE. */
static gboolean
can_take_caps (CrvElementFactory *factory, const CrvCaps *caps, CrvPadDirection direction)
{
  for (GList *l = factory->staticpadtemplates; l; l = l->next) {
    CrvStaticPadTemplate *templ = l->data;
    if (templ->direction != direction)
      continue;
    CrvCaps *template_caps = crv_static_pad_template_get_caps (templ);
    gboolean fits = template_caps && crv_caps_can_intersect (template_caps, caps);
    /* Released before the early return, so neither way out of the loop leaks the caps. */
    if (template_caps)
      crv_caps_unref (template_caps);
    if (fits)
      return TRUE;
  }
  return FALSE;
}

gboolean
crv_element_factory_can_sink_any_caps (CrvElementFactory *factory, const CrvCaps *caps)
{
  g_return_val_if_fail (CRV_IS_ELEMENT_FACTORY (factory) && caps, FALSE);
  return can_take_caps (factory, caps, CRV_PAD_SINK);
}

gboolean
crv_element_factory_can_src_any_caps (CrvElementFactory *factory, const CrvCaps *caps)
{
  g_return_val_if_fail (CRV_IS_ELEMENT_FACTORY (factory) && caps, FALSE);
  return can_take_caps (factory, caps, CRV_PAD_SRC);
}

CrvURIType
crv_element_factory_get_uri_type (CrvElementFactory *factory)
{
  g_return_val_if_fail (CRV_IS_ELEMENT_FACTORY (factory), CRV_URI_UNKNOWN);
  return factory->uri_type;
}

const gchar *const *
crv_element_factory_get_uri_protocols (CrvElementFactory *factory)
{
  g_return_val_if_fail (CRV_IS_ELEMENT_FACTORY (factory), NULL);
  return (const gchar *const *) factory->uri_protocols;
}

gboolean
crv_element_factory_has_interface (CrvElementFactory *factory, const gchar *interfacename)
{
  g_return_val_if_fail (CRV_IS_ELEMENT_FACTORY (factory) && interfacename, FALSE);
  /* Names are compared exactly, case included, against the full GType names. */
  for (GList *l = factory->interfaces; l; l = l->next)
    if (strcmp (l->data, interfacename) == 0)
      return TRUE;
  return FALSE;
}

/* The words of a "klass" text that stand for each kind. */
static const struct {
  /* Tested with a bitwise AND, so a request with several bits set can match several rows. */
  CrvElementFactoryListType type;
  const gchar *word;
} kind_words[] = {
  { CRV_ELEMENT_FACTORY_TYPE_DECODER, "Decoder" },
  { CRV_ELEMENT_FACTORY_TYPE_ENCODER, "Encoder" },
  { CRV_ELEMENT_FACTORY_TYPE_SINK, "Sink" },
  { CRV_ELEMENT_FACTORY_TYPE_SRC, "Source" },
  { CRV_ELEMENT_FACTORY_TYPE_MUXER, "Muxer" },
  { CRV_ELEMENT_FACTORY_TYPE_DEMUXER, "Demuxer" },
  { CRV_ELEMENT_FACTORY_TYPE_PARSER, "Parser" },
  { CRV_ELEMENT_FACTORY_TYPE_PAYLOADER, "Payloader" },
  { CRV_ELEMENT_FACTORY_TYPE_DEPAYLOADER, "Depayloader" },
  { CRV_ELEMENT_FACTORY_TYPE_FORMATTER, "Formatter" },
  { CRV_ELEMENT_FACTORY_TYPE_DECRYPTOR, "Decryptor" },
  { CRV_ELEMENT_FACTORY_TYPE_ENCRYPTOR, "Encryptor" },
  { CRV_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO, "Video" },
  { CRV_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, "Audio" },
  { CRV_ELEMENT_FACTORY_TYPE_MEDIA_IMAGE, "Image" },
  { CRV_ELEMENT_FACTORY_TYPE_MEDIA_SUBTITLE, "Subtitle" },
  { CRV_ELEMENT_FACTORY_TYPE_MEDIA_METADATA, "Metadata" },
};

/* Compares whole words between slashes, case included. "Codec/Decoder/Video" splits into three
   words and contains "Video", while "Codec/VideoDecoder" does not. */
static gboolean
has_word (const gchar *klass, const gchar *word)
{
  gchar **words = g_strsplit (klass, "/", -1);
  gboolean found = g_strv_contains ((const gchar *const *) words, word);
  g_strfreev (words);
  return found;
}

/* Within the kind bits one match is enough, and likewise within the media bits, but both groups
   must pass. Asking for DECODER, ENCODER and MEDIA_VIDEO accepts "Codec/Decoder/Video": Decoder
   settles the kind and Video the media. "Codec/Decoder/Audio" fails on the media. */
gboolean
crv_element_factory_list_is_type (CrvElementFactory *factory, CrvElementFactoryListType type)
{
  g_return_val_if_fail (CRV_IS_ELEMENT_FACTORY (factory), FALSE);
  const gchar *klass = crv_element_factory_get_klass (factory);
  if (!klass)
    return FALSE;
  CrvElementFactoryListType kinds = type & ~CRV_ELEMENT_FACTORY_TYPE_MEDIA_ANY;
  CrvElementFactoryListType media = type & CRV_ELEMENT_FACTORY_TYPE_MEDIA_ANY;
  /* A group with no bits requested passes at once, so a type of 0 accepts any factory that has a
     klass text. */
  gboolean kind_ok = kinds == 0, media_ok = media == 0;
  for (guint i = 0; i < G_N_ELEMENTS (kind_words); i++) {
    if (!(type & kind_words[i].type) || !has_word (klass, kind_words[i].word))
      continue;
    if (kind_words[i].type & CRV_ELEMENT_FACTORY_TYPE_MEDIA_ANY)
      media_ok = TRUE;
    else
      kind_ok = TRUE;
  }
  return kind_ok && media_ok;
}

/* The result is sorted with the rank compare function, and the caller owns the list and a
   reference to each factory in it. */
GList *
crv_element_factory_list_get_elements (CrvElementFactoryListType type, guint minrank)
{
  GList *all = crv_registry_get_feature_list (crv_registry_get (), CRV_TYPE_ELEMENT_FACTORY);
  GList *kept = NULL;
  /* The rank limit is inclusive, and being the cheaper test it runs before the klass text is
     split. */
  for (GList *l = all; l; l = l->next)
    if (crv_plugin_feature_get_rank (l->data) >= minrank && crv_element_factory_list_is_type (l->data, type))
      kept = g_list_prepend (kept, g_object_ref (l->data));
  crv_plugin_feature_list_free (all);
  return g_list_sort (kept, crv_plugin_feature_rank_compare_func);
}

/* Builds a new list with its own references and leaves the input untouched. With subsetonly, a
   template must cover the given caps completely; otherwise any overlap will do. */
GList *
crv_element_factory_list_filter (GList *list, const CrvCaps *caps, CrvPadDirection direction, gboolean subsetonly)
{
  GList *kept = NULL;
  for (GList *l = list; l; l = l->next) {
    CrvElementFactory *factory = l->data;
    for (GList *t = factory->staticpadtemplates; t; t = t->next) {
      CrvStaticPadTemplate *templ = t->data;
      if (templ->direction != direction)
        continue;
      CrvCaps *template_caps = crv_static_pad_template_get_caps (templ);
      gboolean fits = subsetonly ? crv_caps_is_subset (caps, template_caps)
          : crv_caps_can_intersect (caps, template_caps);
      crv_caps_unref (template_caps);
      if (fits) {
        kept = g_list_prepend (kept, g_object_ref (factory));
        /* Stops at the first fitting template, so a factory with several matching ones is added
           only once. */
        break;
      }
    }
  }
  /* Prepending built the list backwards; reversing restores the input order, so a list sorted by
     rank stays sorted. */
  return g_list_reverse (kept);
}
