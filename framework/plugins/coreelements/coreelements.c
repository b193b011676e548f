/* The "coreelements" plugin: registration and what its element classes
 * share. */
#include "coreelements.h"

/* Keeps element properties in plain instance fields and registers the plugin's elements. Binding a
   property stores a struct offset on its GParamSpec; the set, get and clear code finds the field
   through that offset and picks the C type from the spec's value type. Setting and getting hold
   the object lock, while clearing, meant for finalize, takes none. Pads are made from the class's
   templates by name, and plugin_init registers each element under the type its function returns. */
CrvStaticPadTemplate crv_core_sink_template = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);
CrvStaticPadTemplate crv_core_src_template = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);

static GQuark
offset_quark (void)
{
  /* GLib keeps this pointer instead of copying the text, which a string literal allows; each call
     gives the same quark. */
  return g_quark_from_static_string ("crv-core-field-offset");
}

static gpointer
field_of (GObject *object, GParamSpec *pspec)
{
  /* A spec without an offset gives NULL, thus 0, and the result would be the start of the object
     itself. A class using these handlers must therefore bind each property it adds. */
  gsize offset = GPOINTER_TO_SIZE (g_param_spec_get_qdata (pspec, offset_quark ()));
  return G_STRUCT_MEMBER_P (object, offset);
}

void
crv_core_element_bind_property (gpointer klass, guint prop_id, gsize offset, GParamSpec *pspec)
{
  /* Attached before the install, so the class never offers a property whose field is still
     unknown. */
  g_param_spec_set_qdata (pspec, offset_quark (), GSIZE_TO_POINTER (offset));
  g_object_class_install_property (G_OBJECT_CLASS (klass), prop_id, pspec);
}

void
crv_core_element_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  (void) prop_id;
  gpointer field = field_of (object, pspec);
  GType type = G_PARAM_SPEC_VALUE_TYPE (pspec);
  CRV_OBJECT_LOCK (object);
  /* The casts are unchecked, so the field must have the C type of its branch: a guint64 field
     bound to a uint spec would get only four of its eight bytes written. */
  if (type == G_TYPE_BOOLEAN)
    *(gboolean *) field = g_value_get_boolean (value);
  else if (type == G_TYPE_INT)
    *(gint *) field = g_value_get_int (value);
  else if (G_TYPE_IS_ENUM (type))
    *(gint *) field = g_value_get_enum (value);
  else if (type == G_TYPE_UINT)
    *(guint *) field = g_value_get_uint (value);
  else if (type == G_TYPE_UINT64)
    *(guint64 *) field = g_value_get_uint64 (value);
  else if (type == G_TYPE_STRING) {
    /* Needs no case for NULL: g_free ignores an unset field, and duplicating a NULL text stores
       NULL. */
    g_free (*(gchar **) field);
    *(gchar **) field = g_value_dup_string (value);
  } else if (type == CRV_TYPE_CAPS)
    crv_caps_take ((CrvCaps **) field, g_value_dup_boxed (value));
  CRV_OBJECT_UNLOCK (object);
}

void
crv_core_element_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  (void) prop_id;
  gpointer field = field_of (object, pspec);
  GType type = G_PARAM_SPEC_VALUE_TYPE (pspec);
  /* Held until the value has its own copy of a text, since a setter in another thread could
     otherwise free the field during the copy. */
  CRV_OBJECT_LOCK (object);
  if (type == G_TYPE_BOOLEAN)
    g_value_set_boolean (value, *(gboolean *) field);
  else if (type == G_TYPE_INT)
    g_value_set_int (value, *(gint *) field);
  else if (G_TYPE_IS_ENUM (type))
    g_value_set_enum (value, *(gint *) field);
  else if (type == G_TYPE_UINT)
    g_value_set_uint (value, *(guint *) field);
  else if (type == G_TYPE_UINT64)
    g_value_set_uint64 (value, *(guint64 *) field);
  else if (type == G_TYPE_STRING)
    g_value_set_string (value, *(gchar **) field);
  else if (type == CRV_TYPE_CAPS)
    g_value_set_boxed (value, *(CrvCaps **) field);
  CRV_OBJECT_UNLOCK (object);
}

void
crv_core_element_clear_properties (GObject *object)
{
  guint n = 0;
  GParamSpec **specs = g_object_class_list_properties (G_OBJECT_GET_CLASS (object), &n);
  for (guint i = 0; i < n; i++) {
    /* The list includes inherited properties, which may carry no offset. A bound field can't be at
       offset 0, where the parent instance struct lies, so NULL always means unbound. */
    if (g_param_spec_get_qdata (specs[i], offset_quark ()) == NULL)
      continue;
    gpointer field = field_of (object, specs[i]);
    if (specs[i]->value_type == G_TYPE_STRING)
      g_clear_pointer ((gchar **) field, g_free);
    else if (specs[i]->value_type == CRV_TYPE_CAPS)
      crv_caps_replace ((CrvCaps **) field, NULL);
  }
  /* The caller owns just the array; the specs stay with the class. */
  g_free (specs);
}

static void
core_finalize (GObject *object)
{
  crv_core_element_clear_properties (object);
  /* The parent is looked up from the object's actual class, not from the class that installed this
     function. A further subclass would find core_finalize again as its parent's finalize and
     recurse without end. */
  G_OBJECT_CLASS (g_type_class_peek_parent (G_OBJECT_GET_CLASS (object)))->finalize (object);
}

void
crv_core_element_class_init (gpointer klass, CrvStaticPadTemplate *sink, CrvStaticPadTemplate *src,
    const gchar *longname, const gchar *classification, const gchar *description)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->set_property = crv_core_element_set_property;
  object_class->get_property = crv_core_element_get_property;
  /* A class with its own finalize must assign it after this call, or it is overwritten here. */
  object_class->finalize = core_finalize;
  if (sink)
    crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), sink);
  if (src)
    crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), src);
  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), longname, classification, description,
      "Corvane maintainers");
}

void
crv_core_element_add_pads (CrvElement *element, CrvPad **sinkpad, CrvPad **srcpad)
{
  /* One string both finds the template and names the pad, so a non-NULL slot needs a class
     template of that name. A source passes NULL for sinkpad and gets only "src". */
  struct { CrvPad **slot; const gchar *name; } pads[] = { { sinkpad, "sink" }, { srcpad, "src" } };
  for (guint i = 0; i < G_N_ELEMENTS (pads); i++) {
    if (pads[i].slot == NULL)
      continue;
    CrvPadTemplate *templ = crv_element_get_pad_template (element, pads[i].name);
    *pads[i].slot = crv_pad_new_from_template (templ, pads[i].name);
    crv_element_add_pad (element, *pads[i].slot);
  }
}

gchar *
crv_core_buffer_description (const gchar *what, CrvElement *element, CrvPad *pad, CrvBuffer *buffer)
{
  /* The caller frees the result. The offset is printed as signed, so one with all 64 bits set
     shows as -1. */
  return g_strdup_printf ("%s   ******* (%s:%s) (%" G_GSIZE_FORMAT " bytes, pts: %" CRV_TIME_FORMAT
      ", duration: %" CRV_TIME_FORMAT ", offset: %" G_GINT64_FORMAT ")", what, CRV_OBJECT_NAME (element),
      CRV_OBJECT_NAME (pad), crv_buffer_get_size (buffer), CRV_TIME_ARGS (buffer->pts),
      CRV_TIME_ARGS (buffer->duration), (gint64) buffer->offset);
}

static gboolean
plugin_init (CrvPlugin *plugin)
{
  /* Holds functions instead of GType values, as those are assigned at run time and can't stand in
     a static initialiser. */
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
  /* The first failure ends the loop, leaving later rows unregistered. */
  for (guint i = 0; i < G_N_ELEMENTS (elements); i++)
    if (!crv_element_register (plugin, elements[i].name, elements[i].rank, elements[i].type ()))
      return FALSE;
  return TRUE;
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "coreelements", "Standard elements of the core",
    plugin_init, "1.29.2", "LGPL", "corvane", "Corvane core elements", "Unknown package origin", "2025-06-01")
