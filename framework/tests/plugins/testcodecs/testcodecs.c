/* Test plugin "testcodecs": codec-class elements for the install lines. */
#include <corvane/corvane.h>

/* One element type per codec class, with its templates given in a table. */
typedef struct {
  /* Serves as the element name, as the tail of the GType name and as the long name in the
     metadata, so it must be unique in the table. */
  const gchar *factory;
  const gchar *klass;
  CrvStaticPadTemplate sink;
  CrvStaticPadTemplate src;
} CodecKind;

/* GObject runs class_init when a class is first needed, which can be long after plugin_init has
   returned. The rows are reached by pointer at that time, so the table must be static. */
static CodecKind kinds[] = {
  { "testdepay", "Codec/Depayloader/Network",
    CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
        CRV_STATIC_CAPS ("application/x-rtp, media=(string)audio, clock-rate=(int)8000, encoding-name=(string)PCMU")),
    CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS, CRV_STATIC_CAPS ("audio/x-mulaw, rate=(int)8000")) },
  { "testpay", "Codec/Payloader/Network",
    CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS, CRV_STATIC_CAPS ("audio/x-mulaw, rate=(int)8000")),
    CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
        CRV_STATIC_CAPS ("application/x-rtp, media=(string)audio, clock-rate=(int)8000")) },
  { "testmux", "Codec/Muxer",
    CRV_STATIC_PAD_TEMPLATE ("sink_%u", CRV_PAD_SINK, CRV_PAD_REQUEST, CRV_STATIC_CAPS_ANY),
    CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
        CRV_STATIC_CAPS ("video/x-crv-container, framerate=(fraction)[ 0/1, 2147483647/1 ], version=(int)2")) },
  { "testdec", "Codec/Decoder/Audio",
    CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
        CRV_STATIC_CAPS ("audio/x-crv-coded, rate=(int)44100, channels=(int)2, format=(string)S16LE")),
    CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS, CRV_STATIC_CAPS ("audio/x-raw")) },
  { "testnosink", "Codec/Decoder/Video",
    CRV_STATIC_PAD_TEMPLATE (NULL, CRV_PAD_UNKNOWN, CRV_PAD_ALWAYS, CRV_STATIC_CAPS_ANY),
    CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS, CRV_STATIC_CAPS ("video/x-raw")) },
};

/* Every row shares these two structs, which add no fields; the types differ only in their class
   data. */
typedef struct { CrvElement parent; } CodecElement;
typedef struct { CrvElementClass parent_class; } CodecElementClass;

/* Runs once for each registered type, with data pointing at the row that plugin_init stored in
   class_data. */
static void
codec_class_init (gpointer g_class, gpointer data)
{
  CodecKind *kind = data;
  CrvElementClass *klass = g_class;
  /* The testnosink row has a NULL name here, so its class gets the src template alone. */
  if (kind->sink.name_template)
    crv_element_class_add_static_pad_template (klass, &kind->sink);
  crv_element_class_add_static_pad_template (klass, &kind->src);
  crv_element_class_set_static_metadata (klass, kind->factory, kind->klass, "A codec element for tests",
      "Corvane test suite");
}

static gboolean
plugin_init (CrvPlugin *plugin)
{
  for (guint i = 0; i < G_N_ELEMENTS (kinds); i++) {
    /* Zeroing leaves the unused hooks NULL, among them instance_init, so instances need no set-up
       of their own. */
    GTypeInfo info = { 0 };
    info.class_size = sizeof (CodecElementClass);
    info.class_init = codec_class_init;
    info.class_data = &kinds[i];
    info.instance_size = sizeof (CodecElement);
    /* GType names are unique in a process, hence the factory name in each, such as
       CrvTestCodec_testmux. GLib keeps its own copy, so the text can be freed after registration. */
    gchar *type_name = g_strdup_printf ("CrvTestCodec_%s", kinds[i].factory);
    GType type = g_type_register_static (CRV_TYPE_ELEMENT, type_name, &info, 0);
    g_free (type_name);
    /* The first failure ends the loop, so the rows after it are not registered. */
    if (!crv_element_register (plugin, kinds[i].factory, CRV_RANK_SECONDARY, type))
      return FALSE;
  }
  return TRUE;
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "testcodecs", "Codec elements for tests", plugin_init,
    "1.29.2", "LGPL", "crv-plugins-bad", "Corvane test plugins", "https://corvane.invalid/tests", NULL)
