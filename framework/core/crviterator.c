/* Iterators over snapshots of pad and child lists. */
#include "crv-private.h"

#include <string.h>

/* Walks over pads and child elements through a snapshot taken when the iterator is made. Each
   iterator holds its own references, so the objects stay alive and the source list may change
   meanwhile without disturbing the walk. The pad iterators copy an element's list under its object
   lock, while the bin iterators turn an already referenced list into a snapshot through take_list.
   A file name comparison that orders numbers by value stands beside them. */
struct _CrvIterator {
  GPtrArray *items; /* GObject*, references */
  guint position;
};

G_DEFINE_BOXED_TYPE (CrvIterator, crv_iterator, crv_iterator_copy, crv_iterator_free)

CrvIterator *
crv_iterator_new_list (GList *objects)
{
  CrvIterator *it = g_new0 (CrvIterator, 1);
  it->items = g_ptr_array_new_with_free_func (g_object_unref);
  for (GList *l = objects; l; l = l->next)
    g_ptr_array_add (it->items, g_object_ref (l->data));
  return it;
}

/* The copy takes its own references and continues from the same position, independently of the
   original. */
CrvIterator *
crv_iterator_copy (const CrvIterator *it)
{
  g_return_val_if_fail (it != NULL, NULL);
  CrvIterator *copy = g_new0 (CrvIterator, 1);
  copy->items = g_ptr_array_new_with_free_func (g_object_unref);
  for (guint i = 0; i < it->items->len; i++)
    g_ptr_array_add (copy->items, g_object_ref (g_ptr_array_index (it->items, i)));
  copy->position = it->position;
  return copy;
}

void
crv_iterator_free (CrvIterator *it)
{
  g_return_if_fail (it != NULL);
  g_ptr_array_unref (it->items);
  g_free (it);
}

/* elem must be zero-filled or hold a valid value, which is replaced. At the end it is left as it
   was, so it still holds the last item. */
CrvIteratorResult
crv_iterator_next (CrvIterator *it, GValue *elem)
{
  g_return_val_if_fail (it != NULL && elem != NULL, CRV_ITERATOR_ERROR);
  if (it->position >= it->items->len)
    return CRV_ITERATOR_DONE;
  GObject *item = g_ptr_array_index (it->items, it->position++);
  if (G_IS_VALUE (elem))
    g_value_unset (elem);
  g_value_init (elem, G_OBJECT_TYPE (item));
  g_value_set_object (elem, item);
  return CRV_ITERATOR_OK;
}

/* Goes back to the start of the same snapshot; the source list is not read again. */
void
crv_iterator_resync (CrvIterator *it)
{
  g_return_if_fail (it != NULL);
  it->position = 0;
}

/* Begins at the current position, not at the first item, and so normally ends with
   CRV_ITERATOR_DONE. */
CrvIteratorResult
crv_iterator_foreach (CrvIterator *it, CrvIteratorForeachFunction func, gpointer user_data)
{
  g_return_val_if_fail (it != NULL && func != NULL, CRV_ITERATOR_ERROR);
  GValue item = G_VALUE_INIT;
  CrvIteratorResult result;
  while ((result = crv_iterator_next (it, &item)) == CRV_ITERATOR_OK)
    func (&item, user_data);
  /* An iterator with nothing left never initialises the value, hence the test. */
  if (G_IS_VALUE (&item))
    g_value_unset (&item);
  return result;
}

/* The lock is held only while the list is copied, so the caller can walk the pads without it. */
#define DEFINE_PAD_ITERATOR(func, field) \
  CrvIterator *func (CrvElement *element) \
  { \
    g_return_val_if_fail (CRV_IS_ELEMENT (element), NULL); \
    CRV_OBJECT_LOCK (element); \
    CrvIterator *it = crv_iterator_new_list (element->field); \
    CRV_OBJECT_UNLOCK (element); \
    return it; \
  }

DEFINE_PAD_ITERATOR (crv_element_iterate_pads, pads)
DEFINE_PAD_ITERATOR (crv_element_iterate_src_pads, srcpads)
DEFINE_PAD_ITERATOR (crv_element_iterate_sink_pads, sinkpads)

static CrvIterator *
take_list (GList *list)
{
  CrvIterator *it = crv_iterator_new_list (list);
  /* The iterator has its own references by now, so the list is freed together with those it
     carried. */
  g_list_free_full (list, g_object_unref);
  return it;
}

CrvIterator *crv_bin_iterate_elements (CrvBin *bin) { return take_list (crv_bin_list_children (bin)); }
CrvIterator *crv_bin_iterate_recurse (CrvBin *bin) { return take_list (crv_bin_list_recurse (bin)); }
CrvIterator *crv_bin_iterate_sinks (CrvBin *bin) { return take_list (crv_bin_list_sinks (bin)); }
CrvIterator *crv_bin_iterate_sources (CrvBin *bin) { return take_list (crv_bin_list_sources (bin)); }

CrvIterator *
crv_bin_iterate_all_by_element_factory_name (CrvBin *bin, const gchar *factory_name)
{
  return take_list (crv_bin_list_all_by_element_factory_name (bin, factory_name));
}

CrvIterator *
crv_bin_iterate_all_by_interface (CrvBin *bin, GType iface)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), NULL);
  GList *all = crv_bin_list_recurse (bin);
  GList *kept = NULL;
  for (GList *l = all; l; l = l->next)
    if (G_TYPE_CHECK_INSTANCE_TYPE (l->data, iface))
      kept = g_list_prepend (kept, g_object_ref (l->data));
  g_list_free_full (all, g_object_unref);
  /* Prepending reversed the order; this restores that of the recursive list. */
  return take_list (g_list_reverse (kept));
}

/* Compares letters without regard to case and digit runs by value, so "img9" comes before "img10".
   A name that is the beginning of another sorts first. */
gint
crv_util_filename_compare (const gchar *a, const gchar *b)
{
  g_return_val_if_fail (a != NULL && b != NULL, 0);
  const gchar *p = a, *q = b;
  while (*p && *q) {
    if (g_ascii_isdigit (*p) && g_ascii_isdigit (*q)) {
      while (*p == '0')
        p++;
      while (*q == '0')
        q++;
      const gchar *p_end = p, *q_end = q;
      while (g_ascii_isdigit (*p_end))
        p_end++;
      while (g_ascii_isdigit (*q_end))
        q_end++;
      /* With leading zeros skipped, the longer run is the larger number, and equal lengths compare
         digit by digit. No conversion takes place, so long numbers cannot overflow; a run of zeros
         has length 0 and is below "1". */
      if (p_end - p != q_end - q)
        return (p_end - p) < (q_end - q) ? -1 : 1;
      gint order = strncmp (p, q, p_end - p);
      if (order)
        return order;
      p = p_end;
      q = q_end;
      continue;
    }
    gint order = g_ascii_tolower (*p) - g_ascii_tolower (*q);
    if (order)
      return order;
    p++;
    q++;
  }
  if (*p || *q)
    return *p ? 1 : -1;
  /* For "a007" and "a7" the loop finds no difference, and this puts "a007" first; only identical
     names give 0. */
  return strcmp (a, b); /* only case or leading zeros differ */
}
