/* The "coreelements" plugin: registration and the helpers its elements
 * share. */
#include "coreelements.h"

void
crv_core_element_class_set_metadata (gpointer klass, const gchar *longname, const gchar *classification,
    const gchar *description)
{
  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), longname, classification, description,
      "Corvane maintainers");
}

gchar *
crv_core_buffer_description (const gchar *what, CrvElement *element, CrvPad *pad, CrvBuffer *buffer)
{
  return g_strdup_printf ("%s   ******* (%s:%s) (%" G_GSIZE_FORMAT " bytes, pts: %" CRV_TIME_FORMAT
      ", duration: %" CRV_TIME_FORMAT ", offset: %" G_GINT64_FORMAT ")", what, CRV_OBJECT_NAME (element),
      CRV_OBJECT_NAME (pad), crv_buffer_get_size (buffer), CRV_TIME_ARGS (buffer->pts),
      CRV_TIME_ARGS (buffer->duration), (gint64) buffer->offset);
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
