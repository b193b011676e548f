/*
 * Prints plain lines about what a plugin offers, meant to be read by a program. It walks the
 * element factories of the registry, keeps those owned by the given plugin, and for each prints
 * its name, then its URI protocols, then the media formats it decodes or encodes. Decoding
 * elements are described by what enters their sink pad, encoding ones by what leaves their source
 * pad.
 */
#include <string.h>

#include "inspect-install.h"

static const gchar *const decoder_words[] = { "Demuxer", "Decoder", "Decryptor", "Depay", "Parser" };
static const gchar *const encoder_words[] = { "Muxer", "Encoder", "Encryptor", "Pay" };

/* Fields that say nothing about which codec is needed. */
static const gchar *const dropped_fields[] = {
  "pixel-aspect-ratio", "framerate", "channels", "width", "height", "rate", "depth", "clock-rate",
};

static gboolean
klass_has_any (const gchar *klass, const gchar *const *words, guint count)
{
  for (guint i = 0; i < count; i++) {
    if (strstr (klass, words[i]) != NULL)
      return TRUE;
  }
  return FALSE;
}

static CrvCaps *
first_template_caps (CrvElementFactory *factory, CrvPadDirection direction)
{
  for (const GList *link = crv_element_factory_get_static_pad_templates (factory); link != NULL;
      link = link->next) {
    CrvStaticPadTemplate *templ = link->data;

    if (templ->direction == direction)
      return crv_static_pad_template_get_caps (templ);
  }
  return NULL;
}

void
print_plugin_automatic_install_info_codecs (CrvElementFactory *factory)
{
  const gchar *klass = crv_element_factory_get_metadata (factory, CRV_ELEMENT_METADATA_KLASS);
  const gchar *kind;
  CrvPadDirection direction;
  CrvCaps *caps;

  g_return_if_fail (klass != NULL);

  /* Matching is case-sensitive, so "Demuxer" does not contain "Muxer" and "Depayloader" does not
     contain "Pay". A class that names both kinds counts as a decoder, since that test comes first. */
  if (klass_has_any (klass, decoder_words, G_N_ELEMENTS (decoder_words))) {
    kind = "decoder";
    direction = CRV_PAD_SINK;
  } else if (klass_has_any (klass, encoder_words, G_N_ELEMENTS (encoder_words))) {
    kind = "encoder";
    direction = CRV_PAD_SRC;
  } else {
    return;
  }

  caps = first_template_caps (factory, direction);
  if (caps == NULL) {
    g_printerr ("Couldn't find static pad template for %s '%s'\n", kind,
        CRV_OBJECT_NAME (factory));
    return;
  }

  /* The template's caps may be shared, so fields are removed only from a writable version, whose
     reference is released at the end. */
  caps = crv_caps_make_writable (caps);
  for (guint i = 0; i < crv_caps_get_size (caps); i++) {
    CrvStructure *structure = crv_caps_get_structure (caps, i);
    gchar *text;

    for (guint f = 0; f < G_N_ELEMENTS (dropped_fields); f++)
      crv_structure_remove_field (structure, dropped_fields[f]);
    text = crv_structure_to_string (structure);
    g_print ("%s-%s\n", kind, text);
    g_free (text);
  }
  crv_caps_unref (caps);
}

static void
print_uri_lines (CrvElementFactory *factory)
{
  const gchar *const *protocols = crv_element_factory_get_uri_protocols (factory);
  const gchar *format;

  switch (crv_element_factory_get_uri_type (factory)) {
    case CRV_URI_SINK:
      format = "urisink-%s\n";
      break;
    case CRV_URI_SRC:
      format = "urisource-%s\n";
      break;
    default:
      return;
  }
  for (guint i = 0; protocols != NULL && protocols[i] != NULL; i++)
    g_print (format, protocols[i]);
}

void
print_install_info_for_plugin (CrvPlugin *plugin)
{
  /* The list is not limited to this plugin, so the owner of each factory is compared by pointer
     below. */
  GList *factories = crv_registry_get_feature_list (crv_registry_get (), CRV_TYPE_ELEMENT_FACTORY);

  for (GList *link = factories; link != NULL; link = link->next) {
    CrvElementFactory *factory = link->data;
    CrvPlugin *owner = crv_plugin_feature_get_plugin (CRV_PLUGIN_FEATURE (factory));

    if (owner == plugin) {
      g_print ("element-%s\n", CRV_OBJECT_NAME (factory));
      print_uri_lines (factory);
      print_plugin_automatic_install_info_codecs (factory);
    }
    /* The owner's reference is given back whether or not it matched; a factory may have no owner. */
    if (owner != NULL)
      crv_object_unref (owner);
  }
  crv_plugin_feature_list_free (factories);
}
