/* Graph dumps. Each element is a cluster named "cluster_<id>" whose label
 * lines are its type, its name, its state and its changed properties; each
 * pad is a node "<id>_<pad>"; each link an edge labelled with its caps,
 * the whole caps text as the edge's tooltip. Only object locks are taken,
 * briefly, so a dump may run in any posting thread. */
#include "corvane/corvane.h"
#include "crvruntime-private.h"

#include <errno.h>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <string.h>
#include <unistd.h>

/* Describes a bin and everything inside it as Graphviz DOT text, and can write that to a file in
   the folder named by CRV_DEBUG_DUMP_DOT_DIR. The top function writes the graph header and the
   bin's own pads; then append_children and append_element call each other to go down through
   nested bins. All of them append to one GString, and depth only sets the indentation. Nodes and
   edges both take their names from pad_node_id, which is what makes them meet. */
static const gchar state_chars[] = { '~', '0', '-', '=', '>' };

static gchar
state_char (CrvState state)
{
  /* The state is the index, so the order of the characters must follow the enum values. The
     unsigned cast turns a negative state into a huge number, which gives '?' too. */
  return (guint) state < G_N_ELEMENTS (state_chars) ? state_chars[state] : '?';
}

/* Letters, digits and "_" only, so names make safe DOT identifiers. */
static gchar *
make_id (const gchar *name, gconstpointer object)
{
  /* The address keeps objects of the same name in different bins apart. */
  gchar *id = g_strdup_printf ("%s_%p", name ? name : "", object);
  for (gchar *c = id; *c; c++)
    if (!g_ascii_isalnum (*c))
      *c = '_';
  return id;
}

static gchar *
pad_node_id (CrvPad *pad)
{
  CrvObject *parent = CRV_OBJECT_PARENT (pad);
  /* A pad owned by a ghost pad is its inner side and has no node of its own. Using the ghost pad's
     node joins inner and outer links at one point. */
  if (parent && CRV_IS_GHOST_PAD (parent))
    return pad_node_id (CRV_PAD (parent));
  gchar *element_id = make_id (parent ? CRV_OBJECT_NAME (parent) : "", parent);
  gchar *id = g_strdup_printf ("%s_%s", element_id, CRV_OBJECT_NAME (pad));
  g_free (element_id);
  for (gchar *c = id; *c; c++)
    if (!g_ascii_isalnum (*c))
      *c = '_';
  return id;
}

/* A text inside a double-quoted DOT string. */
static void
append_escaped (GString *out, const gchar *text)
{
  for (const gchar *c = text; *c; c++) {
    /* A quote or backslash gets a backslash before it, so a"b becomes a\"b. A newline is replaced
       by the two characters \n and must not reach the plain append below. */
    if (*c == '"' || *c == '\\')
      g_string_append_c (out, '\\');
    if (*c == '\n') {
      g_string_append (out, "\\n");
      continue;
    }
    g_string_append_c (out, *c);
  }
}

static void
indent (GString *out, guint depth)
{
  for (guint i = 0; i < depth; i++)
    g_string_append (out, "  ");
}

/* "name=value" lines of the readable properties that differ from their
 * defaults (all of them with full details). */
static void
append_params (GString *label, GObject *object, CrvDebugGraphDetails details)
{
  guint n = 0;
  GParamSpec **specs = g_object_class_list_properties (G_OBJECT_GET_CLASS (object), &n);
  for (guint i = 0; i < n; i++) {
    GParamSpec *spec = specs[i];
    /* The name is left out because the label already has a line for it. */
    if (!(spec->flags & G_PARAM_READABLE) || strcmp (spec->name, "name") == 0 || strcmp (spec->name, "parent") == 0)
      continue;
    GValue value = G_VALUE_INIT;
    g_value_init (&value, spec->value_type);
    /* This runs the object's own property getter, so it must not be called with the object's lock
       held. */
    g_object_get_property (object, spec->name, &value);
    gboolean changed = g_param_value_defaults (spec, &value) == FALSE;
    if (changed || (details & CRV_DEBUG_GRAPH_SHOW_FULL_PARAMS)) {
      gchar *text;
      if (G_VALUE_HOLDS_STRING (&value))
        text = g_value_dup_string (&value);
      else if (G_VALUE_HOLDS (&value, CRV_TYPE_CAPS) && g_value_get_boxed (&value))
        text = crv_caps_to_string (g_value_get_boxed (&value));
      else if (G_VALUE_HOLDS (&value, CRV_TYPE_STRUCTURE) && g_value_get_boxed (&value))
        text = crv_structure_to_string (g_value_get_boxed (&value));
      else
        text = crv_value_serialize (&value);
      /* A NULL string lands here as well as a value that cannot be serialized; GLib's debugging
         text then stands in. */
      if (text == NULL)
        text = g_strdup_value_contents (&value);
      g_string_append_printf (label, "\n%s=%s", spec->name, text ? text : "(NULL)");
      g_free (text);
    }
    g_value_unset (&value);
  }
  /* Only the array belongs to the caller; the specs stay with the class. */
  g_free (specs);
}

static gchar *
state_text (CrvElement *element)
{
  /* Both states are read under one lock, so the pair belongs to the same moment. */
  CRV_OBJECT_LOCK (element);
  CrvState current = element->current_state, pending = element->pending_state;
  CRV_OBJECT_UNLOCK (element);
  if (pending == CRV_STATE_VOID_PENDING)
    return g_strdup_printf ("[%c]", state_char (current));
  return g_strdup_printf ("[%c] -> [%c]", state_char (current), state_char (pending));
}

static const gchar *
pad_color (CrvPad *pad)
{
  return pad->direction == CRV_PAD_SRC ? "#ffaaaa" : pad->direction == CRV_PAD_SINK ? "#aaaaff" : "#ffffff";
}

static void
append_pad (GString *out, CrvPad *pad, guint depth, CrvDebugGraphDetails details)
{
  gchar *id = pad_node_id (pad);
  GString *label = g_string_new (CRV_OBJECT_NAME (pad));
  if (details & CRV_DEBUG_GRAPH_SHOW_STATES) {
    /* Flags and mode are copied in one locked step and formatted afterwards. An active pad that is
       flushing and has ended reads "[>][fE]". */
    CRV_OBJECT_LOCK (pad);
    gboolean flushing = CRV_OBJECT_FLAG_IS_SET (pad, CRV_PAD_FLAG_FLUSHING);
    gboolean eos = CRV_OBJECT_FLAG_IS_SET (pad, CRV_PAD_FLAG_EOS);
    CrvPadMode mode = pad->mode;
    CRV_OBJECT_UNLOCK (pad);
    g_string_append_printf (label, "\n[%c]", mode == CRV_PAD_MODE_NONE ? '-' : '>');
    if (flushing || eos)
      g_string_append_printf (label, "[%s%s]", flushing ? "f" : "", eos ? "E" : "");
  }
  indent (out, depth);
  g_string_append_printf (out, "%s [color=black, fillcolor=\"%s\", label=\"", id, pad_color (pad));
  append_escaped (out, label->str);
  g_string_append_printf (out, "\", height=\"0.2\", style=\"%s\"];\n",
      CRV_IS_GHOST_PAD (pad) ? "filled,dashed" : "filled,solid");
  g_string_free (label, TRUE);
  g_free (id);
}

/* Caps of a link: what it carries, else what its source pad offers. */
static CrvCaps *
link_caps (CrvPad *src, CrvPad *sink)
{
  /* The result is a reference that append_link releases. The sink's caps are tried before the
     template, since caps in use say more than what is merely possible. */
  CrvCaps *caps = crv_pad_get_current_caps (src);
  if (caps == NULL)
    caps = crv_pad_get_current_caps (sink);
  if (caps == NULL)
    caps = crv_pad_get_pad_template_caps (src);
  return caps;
}

/* The edge label: the media type, then one "field: value" line each. */
static void
append_caps_label (GString *out, CrvCaps *caps, CrvDebugGraphDetails details)
{
  if (crv_caps_is_any (caps) || crv_caps_is_empty (caps)) {
    g_string_append (out, crv_caps_is_any (caps) ? "ANY" : "EMPTY");
    return;
  }
  for (guint i = 0; i < crv_caps_get_size (caps); i++) {
    CrvStructure *s = crv_caps_get_structure (caps, i);
    /* "\l" ends a line and aligns it left in DOT, so one is also needed after the last line. It is
       appended directly because append_escaped would double the backslash. Without details, two
       structures named "a" and "b" give "a\lb\l". */
    if (i > 0)
      g_string_append (out, "\\l");
    append_escaped (out, crv_structure_get_name (s));
    if (!(details & CRV_DEBUG_GRAPH_SHOW_CAPS_DETAILS))
      continue;
    for (gint f = 0; f < crv_structure_n_fields (s); f++) {
      const gchar *field = crv_structure_nth_field_name (s, f);
      gchar *value = crv_value_serialize (crv_structure_get_value (s, field));
      g_string_append (out, "\\l  ");
      append_escaped (out, field);
      g_string_append (out, ": ");
      append_escaped (out, value ? value : "?");
      g_free (value);
    }
  }
  g_string_append (out, "\\l");
}

static void
append_link (GString *out, CrvPad *src, CrvPad *sink, guint depth, CrvDebugGraphDetails details, gboolean internal)
{
  gchar *from = pad_node_id (src), *to = pad_node_id (sink);
  indent (out, depth);
  g_string_append_printf (out, "%s -> %s [", from, to);
  /* A link inside a ghost pad carries no caps text. Its minlen of 0 lets both ends share a rank,
     so it does not push the layout apart. */
  if (internal) {
    g_string_append (out, "style=dashed, minlen=0");
  } else {
    CrvCaps *caps = link_caps (src, sink);
    gchar *text = crv_caps_to_string (caps);
    g_string_append (out, "label=\"");
    /* Without either detail flag the label stays empty, but the tooltip still holds the caps. */
    if (details & (CRV_DEBUG_GRAPH_SHOW_MEDIA_TYPE | CRV_DEBUG_GRAPH_SHOW_CAPS_DETAILS))
      append_caps_label (out, caps, details);
    g_string_append (out, "\", tooltip=\"");
    append_escaped (out, text);
    g_string_append (out, "\"");
    g_free (text);
    crv_caps_unref (caps);
  }
  g_string_append (out, "];\n");
  g_free (from);
  g_free (to);
}

static GList *
element_pads (CrvElement *element, CrvPadDirection direction)
{
  /* Each pad is referenced under the lock, so the drawing can go on unlocked while the element
     gains or loses pads. The caller frees the list and the references. */
  CRV_OBJECT_LOCK (element);
  GList *pads = g_list_copy_deep (direction == CRV_PAD_SRC ? element->srcpads : element->sinkpads,
      (GCopyFunc) g_object_ref, NULL);
  CRV_OBJECT_UNLOCK (element);
  return pads;
}

static const gchar *
element_color (CrvElement *element)
{
  /* Bins stay white whatever pads they have, so that the coloured elements inside stand out. */
  if (CRV_IS_BIN (element))
    return "#ffffff";
  CRV_OBJECT_LOCK (element);
  gboolean has_sink = element->numsinkpads > 0, has_src = element->numsrcpads > 0;
  CRV_OBJECT_UNLOCK (element);
  /* Green has pads both ways, red only source pads, blue only sink pads, and white none. */
  return has_sink && has_src ? "#aaffaa" : has_src ? "#ffaaaa" : has_sink ? "#aaaaff" : "#ffffff";
}

/* Declared early because append_element and append_children call each other. */
static void append_children (GString *out, CrvBin *bin, guint depth, CrvDebugGraphDetails details);

static void
append_pad_group (GString *out, const gchar *element_id, const gchar *suffix, GList *pads, guint depth,
    CrvDebugGraphDetails details)
{
  if (pads == NULL)
    return;
  indent (out, depth);
  /* A plain subgraph: only elements are clusters. */
  g_string_append_printf (out, "subgraph %s_%s {\n", element_id, suffix);
  indent (out, depth + 1);
  /* The header sets rankdir=LR, so pads of equal rank stand in one column. */
  g_string_append (out, "rank=same;\n");
  for (GList *l = pads; l; l = l->next)
    append_pad (out, l->data, depth + 1, details);
  indent (out, depth);
  g_string_append (out, "}\n\n");
}

static void
append_element (GString *out, CrvElement *element, guint depth, CrvDebugGraphDetails details)
{
  gchar *id = make_id (CRV_OBJECT_NAME (element), element);
  /* The label is gathered as raw text with real newlines and escaped once when written. Escaping a
     part earlier would show stray backslashes. */
  GString *label = g_string_new (G_OBJECT_TYPE_NAME (element));
  g_string_append_printf (label, "\n%s", CRV_OBJECT_NAME (element));
  if (details & CRV_DEBUG_GRAPH_SHOW_STATES) {
    gchar *state = state_text (element);
    g_string_append_printf (label, "\n%s", state);
    g_free (state);
  }
  if (details & (CRV_DEBUG_GRAPH_SHOW_NON_DEFAULT_PARAMS | CRV_DEBUG_GRAPH_SHOW_FULL_PARAMS))
    append_params (label, G_OBJECT (element), details);

  indent (out, depth);
  g_string_append_printf (out, "subgraph cluster_%s {\n", id);
  indent (out, depth + 1);
  g_string_append (out, "fontname=\"sans\";\n");
  indent (out, depth + 1);
  g_string_append (out, "fontsize=\"8\";\n");
  indent (out, depth + 1);
  g_string_append (out, "style=\"filled,rounded\";\n");
  indent (out, depth + 1);
  g_string_append (out, "color=black;\n");
  indent (out, depth + 1);
  g_string_append (out, "label=\"");
  append_escaped (out, label->str);
  g_string_append (out, "\";\n");
  g_string_free (label, TRUE);

  /* These lists are used for the groups, the invisible edge and the links, so they are released
     only at the end. */
  GList *sinks = element_pads (element, CRV_PAD_SINK), *srcs = element_pads (element, CRV_PAD_SRC);
  append_pad_group (out, id, "sink", sinks, depth + 1, details);
  append_pad_group (out, id, "src", srcs, depth + 1, details);
  /* The invisible edge keeps sink pads left of source pads. */
  if (sinks && srcs) {
    gchar *a = pad_node_id (sinks->data), *b = pad_node_id (srcs->data);
    indent (out, depth + 1);
    g_string_append_printf (out, "%s -> %s [style=\"invis\"];\n", a, b);
    g_free (a);
    g_free (b);
  }
  indent (out, depth + 1);
  g_string_append_printf (out, "fillcolor=\"%s\";\n", element_color (element));
  /* Children go before the closing brace, which places their clusters inside this one. */
  if (CRV_IS_BIN (element))
    append_children (out, CRV_BIN (element), depth + 1, details);
  indent (out, depth);
  g_string_append (out, "}\n\n");

  /* Links leave from the source pads; a ghost pad's inner link too. */
  for (GList *l = srcs; l; l = l->next) {
    /* Walking source pads only draws each link once. The edge comes after the cluster has closed,
       because DOT adds a node named within a cluster's braces to that cluster, which could pull
       the peer into this box. */
    CrvPad *peer = crv_pad_get_peer (l->data);
    if (peer) {
      append_link (out, l->data, peer, depth, details, FALSE);
      g_object_unref (peer);
    }
  }
  for (GList *l = sinks; l; l = l->next) {
    if (!CRV_IS_GHOST_PAD (l->data))
      continue;
    /* Only ghost sink pads need this. Behind a ghost source pad the inner element's source pad is
       the start of the link, so the loop above draws it when that element is visited. */
    CrvPad *target = crv_ghost_pad_get_target (CRV_GHOST_PAD (l->data));
    if (target) {
      append_link (out, l->data, target, depth + 1, details, TRUE);
      g_object_unref (target);
    }
  }
  g_list_free_full (sinks, g_object_unref);
  g_list_free_full (srcs, g_object_unref);
  g_free (id);
}

static void
append_children (GString *out, CrvBin *bin, guint depth, CrvDebugGraphDetails details)
{
  /* The list comes with a reference to each child, released below once all are drawn. */
  GList *children = crv_bin_list_children (bin);
  for (GList *l = children; l; l = l->next)
    append_element (out, l->data, depth, details);
  g_list_free_full (children, crv_object_unref);
}

gchar *
crv_debug_bin_to_dot_data (CrvBin *bin, CrvDebugGraphDetails details)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), NULL);
  GString *out = g_string_new ("digraph pipeline {\n");
  GString *label = g_string_new (NULL);
  g_string_append_printf (label, "<%s>\n%s", G_OBJECT_TYPE_NAME (bin), CRV_OBJECT_NAME (bin));
  if (details & CRV_DEBUG_GRAPH_SHOW_STATES) {
    gchar *state = state_text (CRV_ELEMENT (bin));
    g_string_append_printf (label, "\n%s", state);
    g_free (state);
  }
  if (details & (CRV_DEBUG_GRAPH_SHOW_NON_DEFAULT_PARAMS | CRV_DEBUG_GRAPH_SHOW_FULL_PARAMS))
    append_params (label, G_OBJECT (bin), details);
  g_string_append (out, "  rankdir=LR;\n  fontname=\"sans\";\n  fontsize=\"10\";\n  labelloc=t;\n"
      "  nodesep=.1;\n  ranksep=.2;\n  label=\"");
  append_escaped (out, label->str);
  g_string_free (label, TRUE);
  g_string_append (out, "\";\n"
      "  node [style=\"filled,rounded\", shape=box, fontsize=\"9\", fontname=\"sans\", margin=\"0.0,0.0\"];\n"
      "  edge [labelfontsize=\"6\", fontsize=\"9\", fontname=\"monospace\"];\n\n");
  /* The top bin is the graph itself and not a cluster, so append_element does not run for it and
     its pads are drawn here. */
  GList *ghosts_src = element_pads (CRV_ELEMENT (bin), CRV_PAD_SRC);
  GList *ghosts_sink = element_pads (CRV_ELEMENT (bin), CRV_PAD_SINK);
  gchar *id = make_id (CRV_OBJECT_NAME (bin), bin);
  append_pad_group (out, id, "sink", ghosts_sink, 1, details);
  append_pad_group (out, id, "src", ghosts_src, 1, details);
  g_free (id);
  g_list_free_full (ghosts_src, g_object_unref);
  g_list_free_full (ghosts_sink, g_object_unref);
  append_children (out, bin, 1, details);
  g_string_append (out, "}\n");
  return g_string_free (out, FALSE);
}

/* Written whole under a hidden temporary name, then renamed: a watcher of
 * the folder sees the file appear complete, under its final name only. */
static void
write_dump (CrvBin *bin, CrvDebugGraphDetails details, const gchar *name)
{
  const gchar *dir = g_getenv ("CRV_DEBUG_DUMP_DOT_DIR");
  /* Without a folder, nothing is dumped. The variable is read on every call, before any text is
     built, so a disabled dump costs little. */
  if (dir == NULL || *dir == '\0')
    return;
  if (g_mkdir_with_parents (dir, 0755) != 0) {
    CRV_WARNING ("cannot create the dump folder %s: %s", dir, g_strerror (errno));
    return;
  }
  /* The name stays inside the folder. */
  gchar *file_name = g_strdup_printf ("%s.dot", name);
  /* This must come before both paths are built, since each takes its name from file_name: "a/b"
     becomes "a_b.dot". */
  g_strdelimit (file_name, "/\\", '_');
  gchar *path = g_build_filename (dir, file_name, NULL);
  /* The six X are the part g_mkstemp_full replaces. Standing after the extension, they also keep
     the temporary name from ending in ".dot". It lies in the same folder as the final file, so the
     rename does not cross file systems. */
  gchar *temp_template = g_strdup_printf (".%s.XXXXXX", file_name);
  gchar *temp_path = g_build_filename (dir, temp_template, NULL);
  gchar *data = crv_debug_bin_to_dot_data (bin, details);
  /* Made with the user's usual mode (umask applies), as any file they write. */
  gint fd = g_mkstemp_full (temp_path, O_RDWR, 0666);
  gboolean ok = fd >= 0;
  if (ok) {
    gsize length = strlen (data);
    const gchar *p = data;
    while (ok && length > 0) {
      /* A write may take only part of the data: if 4096 of 10000 bytes go out, p moves on and 5904
         remain. An interrupted call is tried again, and a result of zero counts as failure, so the
         loop cannot spin without progress. */
      gssize written = write (fd, p, length);
      if (written < 0 && errno == EINTR)
        continue;
      ok = written > 0;
      if (ok) {
        p += written;
        length -= (gsize) written;
      }
    }
    /* The &= form closes the file even after a failed write, whereas the && on the next line skips
       the rename then. A failed close also counts, since some write errors show up only there. */
    ok &= close (fd) == 0;
    ok = ok && g_rename (temp_path, path) == 0;
    /* An incomplete temporary file is removed, and an earlier dump under the final name is left as
       it was. */
    if (!ok)
      g_unlink (temp_path);
  }
  if (!ok)
    CRV_WARNING ("cannot write the dump %s: %s", path, g_strerror (errno));
  g_free (data);
  g_free (temp_path);
  g_free (temp_template);
  g_free (path);
  g_free (file_name);
}

void
crv_debug_bin_to_dot_file (CrvBin *bin, CrvDebugGraphDetails details, const gchar *file_name)
{
  g_return_if_fail (CRV_IS_BIN (bin) && file_name != NULL);
  /* The same file_name gives the same path, so a later dump replaces the earlier one. */
  write_dump (bin, details, file_name);
}

void
crv_debug_bin_to_dot_file_with_ts (CrvBin *bin, CrvDebugGraphDetails details, const gchar *file_name)
{
  g_return_if_fail (CRV_IS_BIN (bin) && file_name != NULL);
  CrvClockTime elapsed = _crv_debug_get_elapsed ();
  /* The elapsed time in front gives dumps made at different moments separate files, even when
     file_name is the same. */
  gchar *name = g_strdup_printf ("%" CRV_TIME_FORMAT "-%s", CRV_TIME_ARGS (elapsed), file_name);
  write_dump (bin, details, name);
  g_free (name);
}
