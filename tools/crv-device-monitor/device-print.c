/* Device blocks: what a device says of itself, then the hint of a
 * pipeline that uses it. */
#include "device-print.h"
#include "launch-line.h"

/* Prints a device as an indented text block on standard output. device_print fetches the name,
   class, caps and properties, writes them in that order, adds a sample launch command from
   launch_line_for_device and then releases all it fetched. The structure walks call back into
   small printers that return TRUE so that the walk goes on to the next field. */
static gboolean
print_caps_field (const gchar *name, const GValue *value, gpointer user_data)
{
  gchar *text = crv_value_serialize (value);
  (void) user_data;
  crv_print (", %s=%s", name, text);
  g_free (text);
  return TRUE;
}

static void
print_caps (CrvCaps *caps)
{
  /* Missing caps count as zero structures, so no caps line appears at all. Otherwise the label
     stands on the first line only and later structures are indented to match. */
  guint n = caps ? crv_caps_get_size (caps) : 0;
  for (guint i = 0; i < n; i++) {
    CrvStructure *structure = crv_caps_get_structure (caps, i);
    CrvCapsFeatures *features = crv_caps_get_features (caps, i);

    crv_print ("\t%s %s", i == 0 ? "caps  :" : "       ", crv_structure_get_name (structure));
    /* Plain system memory is the usual case and left unsaid; other features follow the name in
       brackets, as in "video/x-raw(memory:DMABuf)". */
    if (features && (crv_caps_features_is_any (features)
            || !crv_caps_features_is_equal (features, CRV_CAPS_FEATURES_SYSTEM_MEMORY))) {
      gchar *text = crv_caps_features_to_string (features);
      crv_print ("(%s)", text);
      g_free (text);
    }
    crv_structure_foreach_id_str (structure, print_caps_field, NULL);
    crv_print ("\n");
  }
}

/* 64-bit unsigned values keep every digit. */
static gchar *
property_value_text (const GValue *value)
{
  /* Shown in decimal and hex, so 255 reads "255 (0x000000ff)". In the 64-bit form the eight digits
     are a minimum, and 4294967296 reads "0x100000000". */
  if (G_VALUE_HOLDS_UINT (value))
    return g_strdup_printf ("%u (0x%08x)", g_value_get_uint (value), g_value_get_uint (value));
  if (G_VALUE_HOLDS_UINT64 (value))
    return g_strdup_printf ("%" G_GUINT64_FORMAT " (0x%08" G_GINT64_MODIFIER "x)", g_value_get_uint64 (value),
        g_value_get_uint64 (value));
  if (G_VALUE_HOLDS_STRING (value))
    return g_value_dup_string (value);
  return crv_value_serialize (value);
}

static gboolean
print_property (const gchar *name, const GValue *value, gpointer user_data)
{
  gchar *text = property_value_text (value);
  (void) user_data;
  /* A NULL string property ends up here too, since its copy is NULL. Strings are printed without
     their type name, other values with it. */
  if (text == NULL)
    crv_print ("\n\t\t%s - could not serialise field of type %s", name, G_VALUE_TYPE_NAME (value));
  else if (G_VALUE_HOLDS_STRING (value))
    crv_print ("\n\t\t%s = %s", name, text);
  else
    crv_print ("\n\t\t%s = %s (%s)", name, text, G_VALUE_TYPE_NAME (value));
  g_free (text);
  return TRUE;
}

static void
print_hint (CrvDevice *device)
{
  /* May be NULL, which g_free accepts below. */
  gchar *launch = launch_line_for_device (device);
  /* Without an element there is nothing to show between the markers. */
  const gchar *shown = launch ? launch : "";

  /* The first matching class wins, so a device that is both source and sink gets the source form;
     one with none of these classes gets no hint. */
  if (crv_device_has_classes (device, "Source"))
    crv_print ("\tcrv-launch-1.0 %s ! ...\n", shown);
  else if (crv_device_has_classes (device, "Sink"))
    crv_print ("\tcrv-launch-1.0 ... ! %s\n", shown);
  else if (crv_device_has_classes (device, "CameraSource"))
    crv_print ("\tcrv-launch-1.0 %s.vfsrc name=camerasrc ! ... camerasrc.vidsrc ! [video/x-h264] ... \n", shown);
  g_free (launch);
}

void
device_print (CrvDevice *device, gboolean modified)
{
  gchar *name = crv_device_get_display_name (device);
  gchar *klass = crv_device_get_device_class (device);
  CrvCaps *caps = crv_device_get_caps (device);
  CrvStructure *properties = crv_device_get_properties (device);

  crv_print ("\nDevice %s:\n\n", modified ? "modified" : "found");
  crv_print ("\tname  : %s\n", name);
  crv_print ("\tclass : %s\n", klass);
  print_caps (caps);
  if (properties) {
    /* Has no line break, because print_property starts each of its lines with one; the break after
       the walk closes the last. */
    crv_print ("\tproperties:");
    crv_structure_foreach_id_str (properties, print_property, NULL);
    crv_print ("\n");
  }
  print_hint (device);
  crv_print ("\n");

  if (properties)
    crv_structure_free (properties);
  if (caps)
    crv_caps_unref (caps);
  g_free (klass);
  g_free (name);
}
