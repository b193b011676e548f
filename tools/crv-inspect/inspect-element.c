/*
 * Prints everything known about one element, by loading its factory, building a live instance and
 * running a series of block printers over the two. show_element_details sets the order and owns
 * the references, while the printers borrow the element and factory. Static facts such as metadata
 * and pad templates come from the factory; flags, pads, URI support, children and presets are read
 * from the instance. The printers share one indentation level, so each one that raises it with
 * push_indent_n must lower it again on every return path.
 */
#include <string.h>

#include "inspect-element.h"
#include "inspect-caps.h"
#include "inspect-plugin.h"
#include "inspect-properties.h"
#include "inspect-signals.h"
#include "inspect-types.h"
#include "inspect-output.h"

/* Element object flags, in the order they are listed. */
static const struct {
  /* A single bit, tested against the object's flag word: flags of 0x90 list LOCKED_STATE (0x10)
     and PROVIDE_CLOCK (0x80). Bits missing from the table are not reported. */
  guint flag;
  const gchar *name;
} element_flags[] = {
  { 0x10, "LOCKED_STATE" },
  { 0x20, "SINK" },
  { 0x40, "SOURCE" },
  { 0x80, "PROVIDE_CLOCK" },
  { 0x100, "REQUIRE_CLOCK" },
  { 0x200, "REQUIRE_INDEXABLE" },
};

/* The two clock bits repeat values from the table above and must change together with them. */
#define FLAG_PROVIDE_CLOCK 0x80
#define FLAG_REQUIRE_CLOCK 0x100

#define SIGNAL_ACTION_FLAG 0x20

static void
print_documentation_line (CrvElementFactory *factory, CrvPlugin *plugin)
{
  const gchar *plugin_name = crv_plugin_get_name (plugin);
  const gchar *factory_name = CRV_OBJECT_NAME (factory);
  GList *features = crv_registry_get_feature_list_by_plugin (crv_registry_get (), plugin_name);

  /* A plugin with exactly one feature has its element documented on the plugin's own page. Plugin
     "foo" with the sole feature "bar" gives foo/#bar-page; with more features it gives
     foo/bar.html. */
  if (features != NULL && features->next == NULL)
    print_indented ("%s%-25s%s%s%s/%s/#%s-page%s\n", B, "Documentation", R, R,
        inspect_documentation_base (), plugin_name, factory_name, R);
  else
    print_indented ("%s%-25s%s%s%s/%s/%s.html%s\n", B, "Documentation", R, R,
        inspect_documentation_base (), plugin_name, factory_name, R);
  crv_plugin_feature_list_free (features);
}

/* The plugin may be NULL, in which case no documentation line is made up. The caller keeps its
   references to both arguments. */
static void
print_element_factory_block (CrvElementFactory *factory, CrvPlugin *plugin)
{
  gint rank = crv_plugin_feature_get_rank (CRV_PLUGIN_FEATURE (factory));
  gchar *rank_text = rank_to_text (rank);
  gchar **keys = crv_element_factory_get_metadata_keys (factory);
  gboolean has_doc_uri = FALSE;

  print_indented ("%sFactory Details:%s\n", Y, R);
  push_indent_n (1);
  print_indented ("%s%-25s%s%s (%d)%s\n", B, "Rank", R, rank_text, rank, R);
  for (guint i = 0; keys != NULL && keys[i] != NULL; i++) {
    /* The key is copied because only the printed label gets a capital, "long-name" becoming
       "Long-name", while the lookup below needs the key unchanged. */
    gchar *label = g_strdup (keys[i]);

    label[0] = g_ascii_toupper (label[0]);
    print_indented ("%s%-25s%s%s%s\n", B, label, R,
        crv_element_factory_get_metadata (factory, keys[i]), R);
    /* A documentation address in the metadata has already been printed by this loop, so the
       constructed one is then left out. */
    if (strcmp (keys[i], "doc-uri") == 0)
      has_doc_uri = TRUE;
    g_free (label);
  }
  if (!has_doc_uri && plugin != NULL && !crv_element_factory_get_skip_documentation (factory)
      && inspect_plugin_is_documented (plugin))
    print_documentation_line (factory, plugin);
  push_indent_n (-1);
  print_indented ("\n");
  g_strfreev (keys);
  g_free (rank_text);
}

static void
print_element_flag_list (CrvElement *element)
{
  print_indented (_("%sElement Flags%s:\n"), Y, R);
  push_indent_n (1);
  for (guint i = 0; i < G_N_ELEMENTS (element_flags); i++) {
    if (CRV_OBJECT_FLAGS (element) & element_flags[i].flag)
      print_indented ("- %s%s%s\n", G, element_flags[i].name, R);
  }
  push_indent_n (-1);
  print_indented ("\n");
}

/* g_list_sort passes the list data itself, so the arguments are templates and not pointers to
   them. The order is by byte value, which puts "sink" before "src". */
static gint
compare_template_names (gconstpointer a, gconstpointer b)
{
  return strcmp (((const CrvStaticPadTemplate *) a)->name_template,
      ((const CrvStaticPadTemplate *) b)->name_template);
}

/* The result is used as a format string, so each variant must take the same five strings: colour,
   reset, reset, name, reset. */
static const gchar *
template_heading (CrvPadDirection direction)
{
  switch (direction) {
    case CRV_PAD_SRC:
      return "%sSRC template%s: %s'%s'%s\n";
    case CRV_PAD_SINK:
      return "%sSINK template%s: %s'%s'%s\n";
    default:
      return "%sUNKNOWN template%s: %s'%s'%s\n";
  }
}

/* Also a format string, here with four string arguments in every variant. */
static const gchar *
availability_line (CrvPadPresence presence)
{
  switch (presence) {
    case CRV_PAD_ALWAYS:
      return "%sAvailability%s: %sAlways%s\n";
    case CRV_PAD_SOMETIMES:
      return "%sAvailability%s: %sSometimes%s\n";
    case CRV_PAD_REQUEST:
      return "%sAvailability%s: %sOn request%s\n";
    default:
      return "%sAvailability%s: %sUNKNOWN%s\n";
  }
}

/* Reports the pad type only when the template asks for something other than the plain pad. The
   static template does not supply it here, so the class's registered template is looked up by
   name; if there is none, nothing is printed. */
static void
print_template_pad_type (CrvElement *element, const gchar *name_template)
{
  CrvPadTemplate *templ = crv_element_class_get_pad_template (CRV_ELEMENT_GET_CLASS (element), name_template);
  GType pad_type;
  GObjectClass *pad_class;

  if (templ == NULL)
    return;
  pad_type = templ->gtype;
  if (pad_type == G_TYPE_NONE || pad_type == CRV_TYPE_PAD)
    return;
  print_indented ("%sType%s: %s%s%s\n", B, R, G, g_type_name (pad_type), R);
  /* No pad of this type need exist, so the class is referenced to make its properties available,
     and NULL stands in for the object. The reference must last until they are printed. */
  pad_class = g_type_class_ref (pad_type);
  print_object_properties_info (NULL, pad_class, "Pad Properties");
  g_type_class_unref (pad_class);
}

static void
print_pad_template_list (CrvElement *element, CrvElementFactory *factory)
{
  GList *templates;

  print_indented ("%sPad Templates%s:\n", Y, R);
  push_indent_n (1);
  if (crv_element_factory_get_num_pad_templates (factory) == 0) {
    print_indented ("%snone%s\n", R, R);
    /* This early return has to undo the indent itself, or all later blocks would be shifted. */
    push_indent_n (-1);
    return;
  }

  /* Sorting relinks a list, so it works on a shallow copy and the factory's own list keeps its
     order. Only the copied links are freed afterwards; the templates still belong to the factory. */
  templates = g_list_sort (g_list_copy ((GList *) crv_element_factory_get_static_pad_templates (factory)),
      compare_template_names);
  for (GList *link = templates; link != NULL; link = link->next) {
    CrvStaticPadTemplate *templ = link->data;

    print_indented (template_heading (templ->direction), B, R, R, templ->name_template, R);
    push_indent_n (1);
    print_indented (availability_line (templ->presence), B, R, R, R);
    /* A template without a caps string gets no Capabilities heading at all. Otherwise the caps
       obtained here are a reference that must be dropped after printing. */
    if (templ->static_caps.string != NULL) {
      CrvCaps *caps = crv_static_caps_get (&templ->static_caps);

      print_indented ("%sCapabilities%s:\n", B, R);
      push_indent_n (1);
      print_caps (caps, "", "");
      push_indent_n (-1);
      crv_caps_unref (caps);
    }
    print_template_pad_type (element, templ->name_template);
    push_indent_n (-1);
    /* The blank line separates templates, so none follows the last one. */
    if (link->next != NULL)
      print_indented ("\n");
  }
  g_list_free (templates);
  push_indent_n (-1);
}

static void
print_clocking_block (CrvElement *element)
{
  guint flags = CRV_OBJECT_FLAGS (element);

  print_indented ("\n");
  /* Either bit is enough to open the block, and an element with both gets both lines. */
  if (!(flags & (FLAG_REQUIRE_CLOCK | FLAG_PROVIDE_CLOCK))) {
    print_indented ("%sElement has no clocking capabilities.%s\n", R, R);
    return;
  }
  print_indented ("%sClocking Interaction%s:\n", B, R);
  push_indent_n (1);
  if (flags & FLAG_REQUIRE_CLOCK)
    print_indented ("%selement requires a clock%s\n", R, R);
  if (flags & FLAG_PROVIDE_CLOCK)
    print_indented ("%selement provides a clock%s\n", R, R);
  push_indent_n (-1);
}

static void
print_uri_block (CrvElement *element)
{
  const gchar *direction;
  const gchar *const *protocols;

  /* The interface test must come first, as the URI handler calls and casts below are valid only
     for an element that implements it. */
  if (!CRV_IS_URI_HANDLER (element)) {
    print_indented ("%sElement has no URI handling capabilities.%s\n", R, R);
    return;
  }

  switch (crv_uri_handler_get_uri_type (CRV_URI_HANDLER (element))) {
    case CRV_URI_SRC:
      direction = "source";
      break;
    case CRV_URI_SINK:
      direction = "sink";
      break;
    default:
      direction = "unknown";
      break;
  }
  print_indented ("\n");
  print_indented ("%sURI handling capabilities:%s\n", Y, R);
  push_indent_n (1);
  print_indented ("%sElement can act as %s.%s\n", R, direction, R);
  protocols = crv_uri_handler_get_protocols (CRV_URI_HANDLER (element));
  /* A NULL array and one that holds only its terminator are treated alike, as no protocols. */
  if (protocols != NULL && protocols[0] != NULL) {
    print_indented ("%sSupported URI protocols%s:\n", R, R);
    push_indent_n (1);
    for (guint i = 0; protocols[i] != NULL; i++)
      print_indented ("%s%s%s\n", C, protocols[i], R);
    push_indent_n (-1);
  } else {
    print_indented ("%sNo supported URI protocols%s\n", R, R);
  }
  push_indent_n (-1);
}

/* Like template_heading, returns a format for five strings, but for pads that exist on the
   instance. */
static const gchar *
pad_heading (CrvPadDirection direction)
{
  switch (direction) {
    case CRV_PAD_SRC:
      return "%sSRC%s: %s'%s'%s\n";
    case CRV_PAD_SINK:
      return "%sSINK%s: %s'%s'%s\n";
    default:
      return "%sUNKNOWN%s: %s'%s'%s\n";
  }
}

static gpointer
ref_pad (gconstpointer pad, gpointer data)
{
  (void) data;
  return crv_object_ref ((gpointer) pad);
}

/* Takes a snapshot of the pads: the object lock keeps the list steady while it is copied, and a
   reference on each pad keeps it alive after the lock is released. The caller owns the list and
   the references. */
static GList *
list_pads (CrvElement *element)
{
  GList *pads;

  CRV_OBJECT_LOCK (element);
  pads = g_list_copy_deep (CRV_ELEMENT_PADS (element), ref_pad, NULL);
  CRV_OBJECT_UNLOCK (element);
  return pads;
}

static void
print_pad_list (CrvElement *element)
{
  /* Printing works on the snapshot, so the element's lock is not held during output or while the
     pads are queried. */
  GList *pads = list_pads (element);

  print_indented ("\n");
  print_indented ("%sPads:%s\n", Y, R);
  push_indent_n (1);
  if (pads == NULL)
    print_indented ("%snone%s\n", R, R);
  for (GList *link = pads; link != NULL; link = link->next) {
    CrvPad *pad = link->data;
    gchar *name = crv_object_get_name (CRV_OBJECT (pad));
    CrvPadTemplate *templ = crv_pad_get_pad_template (pad);

    print_indented (pad_heading (crv_pad_get_direction (pad)), B, R, R, name, R);
    /* A pad may have been made without a template; its heading then stands alone. */
    if (templ != NULL) {
      push_indent_n (1);
      print_indented ("%sPad Template%s: %s'%s'%s\n", B, R, R, CRV_PAD_TEMPLATE_NAME_TEMPLATE (templ), R);
      push_indent_n (-1);
      crv_object_unref (templ);
    }
    g_free (name);
  }
  /* Drops the reference that list_pads took on each pad, together with the links. */
  g_list_free_full (pads, crv_object_unref);
  push_indent_n (-1);
}

static void
print_children (CrvElement *element)
{
  GList *children;

  /* Only bins can hold children; for other elements the block is left out without a message. */
  if (!CRV_IS_BIN (element))
    return;
  children = crv_bin_list_children (CRV_BIN (element));
  if (children != NULL) {
    print_indented ("\n");
    print_indented ("%sChildren%s:\n", Y, R);
  }
  for (GList *link = children; link != NULL; link = link->next) {
    gchar *name = crv_object_get_name (CRV_OBJECT (link->data));

    print_indented ("  %s%s%s\n", G, name, R);
    g_free (name);
  }
  g_list_free_full (children, crv_object_unref);
}

/* Prints nothing for an element without the preset interface or without presets, so the heading
   never stands over an empty list. */
static void
print_preset_list (CrvElement *element)
{
  gchar **names;

  if (!CRV_IS_PRESET (element))
    return;
  names = crv_preset_get_preset_names (CRV_PRESET (element));
  if (names != NULL && names[0] != NULL) {
    print_indented ("\n");
    print_indented ("%sPresets%s:\n", Y, R);
    for (guint i = 0; names[i] != NULL; i++) {
      /* Reset to NULL for each preset, because it is freed at the end of the round even when no
         comment was found. */
      gchar *comment = NULL;

      /* The line is built in pieces: the first goes through print_indented to get the indentation,
         the rest through g_print so that it continues the same line. */
      print_indented ("  \"%s\"", names[i]);
      if (crv_preset_get_meta (CRV_PRESET (element), names[i], "comment", &comment) && comment != NULL)
        g_print (": %s", comment);
      g_print ("\n");
      g_free (comment);
    }
  }
  g_strfreev (names);
}

/* Returns 0 once everything is printed, or -1 if the factory cannot be loaded or no instance can
   be made; both are found out before any detail is printed. with_names makes the factory name the
   line prefix, for output that covers several elements. */
gint
show_element_details (CrvElementFactory *factory, gboolean with_names)
{
  CrvElementFactory *loaded;
  CrvElement *element;
  CrvPlugin *plugin;

  /* The loaded factory is a reference of its own, released here, while the one passed in stays
     with the caller. All later steps use the loaded one. */
  loaded = (CrvElementFactory *) crv_plugin_feature_load (CRV_PLUGIN_FEATURE (factory));
  if (loaded == NULL) {
    g_print ("%selement plugin couldn't be loaded%s\n", R, R);
    return -1;
  }
  element = crv_element_factory_create (loaded, NULL);
  if (element == NULL) {
    crv_object_unref (loaded);
    g_print ("%scouldn't construct element for some reason%s\n", R, R);
    return -1;
  }
  /* A new element carries a floating reference. Sinking it makes this function the owner, so that
     the unref at the end destroys the element. */
  crv_object_ref_sink (element);

  if (with_names)
    inspect_set_line_prefix (CRV_OBJECT_NAME (loaded));

  /* The factory block takes a NULL plugin, but the plugin block is printed only when there is one. */
  plugin = crv_plugin_feature_get_plugin (CRV_PLUGIN_FEATURE (loaded));
  print_element_factory_block (loaded, plugin);
  if (plugin != NULL) {
    print_plugin_block (plugin);
    crv_object_unref (plugin);
  }
  print_type_tree (G_OBJECT_TYPE (element));
  print_interface_list (G_OBJECT_TYPE (element));
  print_element_flag_list (element);
  print_pad_template_list (element, loaded);
  print_clocking_block (element);
  print_uri_block (element);
  print_pad_list (element);
  g_print ("\n");
  print_object_properties_info (G_OBJECT (element), G_OBJECT_GET_CLASS (element), "Element Properties");
  print_signal_list (element);
  print_children (element);
  print_preset_list (element);

  crv_object_unref (element);
  crv_object_unref (loaded);
  /* The line prefix is shared state, so it is cleared before returning to keep this element's name
     off whatever is printed next. */
  inspect_set_line_prefix (NULL);
  return 0;
}
