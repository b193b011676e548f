/* The sinks the playback elements and the programs name: sinks that take
 * their media in time, synced to the clock, and drop it. One type per
 * table entry. */
#include "playback.h"

#include <corvane/crvbasesink.h>

/* One table entry becomes one element type, a subclass of the base sink without fields of its own.
   Registration hands each entry to its type as class data, and sink_class_init reads it back for
   the metadata, so the table must last as long as the types do. */
typedef struct {
  const gchar *factory;
  const gchar *type_name;
  const gchar *klass;
  const gchar *long_name;
  const gchar *description;
} PlaySinkInfo;

static const PlaySinkInfo sinks[] = {
  { "autoaudiosink", "CrvAutoAudioSink", "Sink/Audio", "Auto audio sink",
    "The system's audio output; here it plays in time and drops the data" },
  { "autovideosink", "CrvAutoVideoSink", "Sink/Video", "Auto video sink",
    "The system's video output; here it shows in time and drops the data" },
  { "fakeaudiosink", "CrvFakeAudioSink", "Audio/Sink", "Fake audio sink", "Takes audio in time and drops it" },
  { "fakevideosink", "CrvFakeVideoSink", "Video/Sink", "Fake video sink", "Takes video in time and drops it" },
};

static CrvStaticPadTemplate sink_template = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);

static void
sink_class_init (gpointer g_class, gpointer class_data)
{
  const PlaySinkInfo *info = class_data;
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (g_class);

  crv_element_class_add_static_pad_template (element_class, &sink_template);
  crv_element_class_set_static_metadata (element_class, info->long_name, info->klass, info->description,
      "Corvane developers");
}

gboolean
crv_play_sinks_register (CrvPlugin *plugin)
{
  for (guint i = 0; i < G_N_ELEMENTS (sinks); i++) {
    /* Both sizes are the parent's, since the subclass adds nothing to either struct. */
    const GTypeInfo type_info = {
      sizeof (CrvBaseSinkClass), NULL, NULL, sink_class_init, NULL, &sinks[i], sizeof (CrvBaseSink), 0, NULL, NULL
    };
    /* GObject refuses a second static type of the same name, so a repeated call takes the one
       already there. */
    GType type = g_type_from_name (sinks[i].type_name);
    if (type == 0)
      type = g_type_register_static (CRV_TYPE_BASE_SINK, sinks[i].type_name, &type_info, 0);
    /* A failure ends the loop; entries registered before it are not undone. */
    if (!crv_element_register (plugin, sinks[i].factory, CRV_RANK_NONE, type))
      return FALSE;
  }
  return TRUE;
}
