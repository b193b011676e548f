/* The "coreelements" plugin: registration and the shared handlers. */
#include "coreelements.h"

static void
core_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  (void) pspec;
  CRV_OBJECT_LOCK (object);
  crv_prop_store_set (&CRV_CORE_ELEMENT (object)->props, object, prop_id, value);
  CRV_OBJECT_UNLOCK (object);
}

static void
core_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  (void) pspec;
  CRV_OBJECT_LOCK (object);
  crv_prop_store_get (&CRV_CORE_ELEMENT (object)->props, prop_id, value);
  CRV_OBJECT_UNLOCK (object);
}

static GObjectClass *element_class;

static void
core_finalize (GObject *object)
{
  crv_prop_store_clear (&CRV_CORE_ELEMENT (object)->props);
  /* every class of the plugin derives from CrvElement directly */
  element_class->finalize (object);
}

void
crv_core_element_class_setup (gpointer klass, GParamSpec **specs, guint n_specs, CrvStaticPadTemplate *sink,
    CrvStaticPadTemplate *src, const gchar *longname, const gchar *classification, const gchar *description)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  element_class = g_type_class_peek (CRV_TYPE_ELEMENT);
  object_class->set_property = core_set_property;
  object_class->get_property = core_get_property;
  object_class->finalize = core_finalize;
  g_object_class_install_properties (object_class, n_specs, specs);
  crv_core_element_run_class_init (object_class);
  if (sink)
    crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), sink);
  if (src)
    crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), src);
  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), longname, classification, description,
      "Corvane maintainers");
}

/* Fills the store and makes the always pads named "sink" and "src". */
void
crv_core_element_setup (CrvCoreElement *self, GParamSpec **specs, guint n_specs)
{
  crv_prop_store_init (&self->props, G_OBJECT (self), specs, n_specs);
  CrvElementClass *klass = CRV_ELEMENT_GET_CLASS (self);
  CrvPadTemplate *sink = crv_element_class_get_pad_template (klass, "sink");
  CrvPadTemplate *src = crv_element_class_get_pad_template (klass, "src");
  if (sink && sink->presence == CRV_PAD_ALWAYS) {
    self->sinkpad = crv_pad_new_from_template (sink, "sink");
    crv_element_add_pad (CRV_ELEMENT (self), self->sinkpad);
  }
  if (src && src->presence == CRV_PAD_ALWAYS) {
    self->srcpad = crv_pad_new_from_template (src, "src");
    crv_element_add_pad (CRV_ELEMENT (self), self->srcpad);
  }
  crv_core_element_run_init (self);
}

static gboolean
plugin_init (CrvPlugin *plugin)
{
  static const struct {
    const gchar *name;
    guint rank;
    GType (*type) (void);
  } elements[] = {
    { "capsfilter", CRV_RANK_NONE, crv_caps_filter_get_type },
    { "fakesink", CRV_RANK_NONE, crv_fake_sink_get_type },
    { "fakesrc", CRV_RANK_NONE, crv_fake_src_get_type },
    { "filesink", CRV_RANK_PRIMARY, crv_file_sink_get_type },
    { "filesrc", CRV_RANK_PRIMARY, crv_file_src_get_type },
    { "identity", CRV_RANK_NONE, crv_identity_get_type },
    { "queue", CRV_RANK_NONE, crv_queue_get_type },
    { "tee", CRV_RANK_NONE, crv_tee_get_type },
    { "typefind", CRV_RANK_NONE, crv_type_find_element_get_type },
  };
  for (guint i = 0; i < G_N_ELEMENTS (elements); i++)
    if (!crv_element_register (plugin, elements[i].name, elements[i].rank, elements[i].type ()))
      return FALSE;
  return TRUE;
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "coreelements", "Standard elements of the core",
    plugin_init, "1.29.2", "LGPL", "corvane", "Corvane core elements", "Unknown package origin", "2025-06-01")
