/*
 * Prints an element's signals and then its action signals as C prototypes, in two passes over the
 * same type walk. Each pass collects heap-allocated signal records in a list, prints nothing when
 * the list is empty, and otherwise writes a heading and one prototype per record before freeing
 * them. The lengths of the type text and pointer mark also decide how far the argument lines are
 * indented.
 */
#include <string.h>

#include "inspect-signals.h"
#include "inspect-output.h"

/* Columns of the prototypes before the first argument's type, by pass. */
#define SIGNAL_ARGUMENT_COLUMN 24
#define ACTION_ARGUMENT_COLUMN 36

static const gchar *const dynamic_pad_signals[] = { "pad-added", "pad-removed", "no-more-pads" };

void
signal_type_text (GType type, const gchar **text, const gchar **mark)
{
  GType fundamental = g_type_fundamental (type);

  /* A string vector is a boxed type, so it is matched before the fundamental test, which would
     print its GType name with one star. Plain gpointer is matched early too and gets no star;
     types derived from it do. */
  if (type == G_TYPE_STRING) {
    *text = "gchar";
    *mark = " * ";
  } else if (type == G_TYPE_STRV) {
    *text = "gchar";
    *mark = " ** ";
  } else if (type == G_TYPE_POINTER) {
    *text = g_type_name (type);
    *mark = " ";
  } else if (fundamental == G_TYPE_POINTER || fundamental == G_TYPE_BOXED || fundamental == G_TYPE_OBJECT) {
    *text = g_type_name (type);
    *mark = " * ";
  } else {
    *text = g_type_name (type);
    *mark = " ";
  }
}

static GSignalQuery *
query_signal (guint id)
{
  /* The caller frees the record with g_free; the strings and parameter array inside belong to
     GObject. */
  GSignalQuery *query = g_new0 (GSignalQuery, 1);

  g_signal_query (id, query);
  return query;
}

static gboolean
has_sometimes_template (CrvElement *element)
{
  for (const GList *link = crv_element_class_get_pad_template_list (CRV_ELEMENT_GET_CLASS (element));
      link != NULL; link = link->next) {
    if (CRV_PAD_TEMPLATE_PRESENCE (link->data) == CRV_PAD_SOMETIMES)
      return TRUE;
  }
  return FALSE;
}

/* Signals of the element's own types, below the framework's base classes;
 * the bin's signals only for a plain bin. */
static GSList *
collect_signals (CrvElement *element, gboolean actions)
{
  GType element_type = G_OBJECT_TYPE (element);
  GSList *found = NULL;

  /* The type walk below stops before the element base class, so its pad signals are added by name,
     and only when a template says pads may come and go. */
  if (!actions && has_sometimes_template (element)) {
    for (guint i = 0; i < G_N_ELEMENTS (dynamic_pad_signals); i++)
      found = g_slist_append (found, query_signal (g_signal_lookup (dynamic_pad_signals[i], CRV_TYPE_ELEMENT)));
  }

  for (GType type = element_type; type != 0 && type != CRV_TYPE_ELEMENT && type != CRV_TYPE_OBJECT;
      type = g_type_parent (type)) {
    guint count = 0;
    guint *ids;

    if (type == CRV_TYPE_BIN && element_type != CRV_TYPE_BIN)
      continue;
    ids = g_signal_list_ids (type, &count);
    for (guint i = 0; i < count; i++) {
      GSignalQuery *query = query_signal (ids[i]);

      /* The flag test yields 0 or 1, so actions has to be exactly TRUE or FALSE. */
      if (((query->signal_flags & G_SIGNAL_ACTION) != 0) == actions)
        found = g_slist_append (found, query);
      else
        g_free (query);
    }
    g_free (ids);
  }
  return found;
}

static void
print_prototype (const GSignalQuery *query, gboolean actions)
{
  /* The static-scope flag is a bit stored in the type value; left in, a string return would fail
     the comparison with G_TYPE_STRING. */
  GType return_type = query->return_type & ~G_SIGNAL_TYPE_STATIC_SCOPE;
  const gchar *text, *mark;
  gchar *indent;

  signal_type_text (return_type, &text, &mark);
  /* Lines later arguments up under the first one. For "pad-added" returning void the width is 9 +
     1 + 4 + 24 - 1 = 37 spaces. */
  indent = g_strnfill (strlen (query->signal_name) + strlen (mark) + strlen (text)
      + (actions ? ACTION_ARGUMENT_COLUMN : SIGNAL_ARGUMENT_COLUMN) - 1, ' ');

  if (actions)
    print_indented ("  %s\"%s\"%s -> %s%s%s %s:  g_signal_emit_by_name%s (%selement%s, %s\"%s\"%s",
        B, query->signal_name, R, G, text, R, mark, R, R, R, B, query->signal_name, R);
  else
    print_indented ("  %s\"%s\"%s :  %s%s%s%suser_function%s (%s%s%s * object%s",
        B, query->signal_name, R, G, text, R, mark, R, G, g_type_name (CRV_TYPE_ELEMENT), R, R);

  for (guint i = 0; i < query->n_params; i++) {
    const gchar *param_text, *param_mark;

    signal_type_text (query->param_types[i] & ~G_SIGNAL_TYPE_STATIC_SCOPE, &param_text, &param_mark);
    g_print (",\n");
    /* const is for strings and string vectors only. G_TYPE_CHAR is also named "gchar", so the star
       in the mark tells them apart. */
    print_indented ("%s%s%s%s%s%sarg%d%s", indent, G,
        strcmp (param_text, "gchar") == 0 && strchr (param_mark, '*') != NULL ? "const " : "",
        param_text, R, param_mark, i, R);
  }

  if (!actions) {
    g_print (",\n");
    print_indented ("%s%sgpointer %suser_data%s);\n", indent, G, R, R);
  } else if (return_type == G_TYPE_NONE) {
    print_indented ("%s);\n", R);
  } else {
    g_print (",\n");
    print_indented ("%s%s%s%s *%sp_return_value%s);\n", indent, G, g_type_name (return_type), R, mark, R);
  }
  g_print ("\n");
  g_free (indent);
}

static void
print_signal_pass (CrvElement *element, gboolean actions)
{
  GSList *found = collect_signals (element, actions);

  if (found == NULL)
    return;
  print_indented ("\n");
  print_indented (actions ? "%sElement Actions%s:\n" : "%sElement Signals%s:\n", Y, R);
  print_indented ("\n");
  for (GSList *link = found; link != NULL; link = link->next)
    print_prototype (link->data, actions);
  g_slist_free_full (found, g_free);
}

void
print_signal_list (CrvElement *element)
{
  print_signal_pass (element, FALSE);
  print_signal_pass (element, TRUE);
}
