/* The "testcompositor" plugin: video compositors that editing tracks mix
 * their layers with. The track's composition already lays its layers
 * over each other, so a compositor gets that one stream and passes it on
 * as it came; the factories differ only in name and rank, which is what
 * choosing a compositor by rank needs. */
#include <corvane/corvane.h>

#include <gmodule.h>

typedef struct {
  const gchar *factory;
  const gchar *type_name;
  guint rank;
  const gchar *longname;
} CompositorKind;

static const CompositorKind compositor_kinds[] = {
  { "testcompositor", "CrvTestCompositor", CRV_RANK_PRIMARY, "Test compositor" },
  { "testgpucompositor", "CrvTestGpuCompositor", CRV_RANK_SECONDARY, "Test GPU compositor" },
};

#define RAW_VIDEO_CAPS "video/x-raw"

static void
compositor_init (GTypeInstance *instance, gpointer klass)
{
  (void) instance;
  (void) klass;
}

static void
compositor_class_init (gpointer klass, gpointer data)
{
  const CompositorKind *kind = data;
  CrvElementClass *element_class = klass;
  CrvCaps *caps = crv_caps_new_empty_simple (RAW_VIDEO_CAPS);
  crv_element_class_add_pad_template (element_class, crv_pad_template_new ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS, caps));
  crv_element_class_add_pad_template (element_class, crv_pad_template_new ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS, caps));
  crv_caps_unref (caps);
  crv_element_class_set_static_metadata (element_class, kind->longname, "Filter/Editor/Video/Compositor",
      "Mixes the layers of an editing track", "Corvane developers");
}

static gboolean
plugin_init (CrvPlugin *plugin)
{
  for (guint i = 0; i < G_N_ELEMENTS (compositor_kinds); i++) {
    const CompositorKind *kind = &compositor_kinds[i];
    if (!crv_element_register_variant (plugin, kind->factory, kind->rank, CRV_TYPE_BASE_TRANSFORM, kind->type_name,
            sizeof (CrvBaseTransformClass), compositor_class_init, kind, sizeof (CrvBaseTransform), compositor_init))
      return FALSE;
  }
  return TRUE;
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "testcompositor",
    "Video compositors for editing tracks", plugin_init, "1.29.2", "LGPL",
    "corvane", "Corvane core plugins", "Unknown package origin", NULL)
