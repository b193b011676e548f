/*
 * Turns a rank number into words and prints a type's ancestry and interfaces through the shared
 * inspect output settings. The three functions are independent; only the rank text is returned, as
 * a string the caller frees.
 */
#include <stdlib.h>

#include "inspect-types.h"
#include "inspect-output.h"

static const struct {
  gint rank;
  const gchar *name;
} rank_names[] = {
  { 0, "none" },
  { 64, "marginal" },
  { 128, "secondary" },
  { 256, "primary" },
};

gchar *
rank_to_text (gint rank)
{
  guint nearest = 0;

  for (guint i = 0; i < G_N_ELEMENTS (rank_names); i++) {
    if (rank == rank_names[i].rank)
      return g_strdup (rank_names[i].name);
    /* strictly nearer only, so a tie keeps the lower rank */
    if (labs ((glong) rank - rank_names[i].rank) < labs ((glong) rank - rank_names[nearest].rank))
      nearest = i;
  }
  /* For 96 both marginal and secondary are 32 away, so this gives "marginal + 32"; 250 gives
     "primary - 6", and -5 gives "none - 5". */
  return g_strdup_printf ("%s %c %d", rank_names[nearest].name,
      rank < rank_names[nearest].rank ? '-' : '+', abs (rank - rank_names[nearest].rank));
}

void
print_type_tree (GType type)
{
  GSList *chain = NULL;
  guint depth = 0;

  for (GType t = type; t != 0; t = g_type_parent (t))
    chain = g_slist_prepend (chain, GSIZE_TO_POINTER (t));

  for (GSList *link = chain; link != NULL; link = link->next, depth++) {
    if (inspect.line_prefix != NULL)
      g_print ("%s%s%s", G, inspect.line_prefix, R);
    /* Starting at 1 leaves the root and its child without padding; a type at depth 3 gets two
       blocks of six spaces before its branch. */
    for (guint i = 1; i < depth; i++)
      g_print ("      ");
    if (depth >= 1)
      g_print (" %s+----%s", M, R);
    g_print ("%s%s%s\n", G, g_type_name (GPOINTER_TO_SIZE (link->data)), R);
  }
  g_slist_free (chain);
  print_indented ("\n");
}

void
print_interface_list (GType type)
{
  guint count = 0;
  GType *interfaces = g_type_interfaces (type, &count);

  if (count > 0) {
    print_indented (_("%sImplemented Interfaces%s:\n"), Y, R);
    push_indent_n (1);
    for (guint i = 0; i < count; i++)
      print_indented ("%s%s%s\n", G, g_type_name (interfaces[i]), R);
    push_indent_n (-1);
    print_indented ("\n");
  }
  g_free (interfaces);
}
