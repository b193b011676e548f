/* CrvIterator: a walk over the pads of an element or the children of a
 * bin. An iterator walks a snapshot taken when it was made, so it never
 * asks for a resync. */
#pragma once

#include <corvane/crvtypes.h>

G_BEGIN_DECLS

typedef struct _CrvIterator CrvIterator;

typedef enum {
  CRV_ITERATOR_DONE = 0,
  CRV_ITERATOR_OK = 1,
  CRV_ITERATOR_RESYNC = 2,
  CRV_ITERATOR_ERROR = 3
} CrvIteratorResult;

typedef void (*CrvIteratorForeachFunction) (const GValue *item, gpointer user_data);

GType crv_iterator_get_type (void);
#define CRV_TYPE_ITERATOR (crv_iterator_get_type ())

/* Walks objects (new references are taken of each). */
CrvIterator *crv_iterator_new_list (GList *objects);
CrvIterator *crv_iterator_copy (const CrvIterator *it);
void crv_iterator_free (CrvIterator *it);
/* Sets elem (unset, or holding the previous item) to the next item. */
CrvIteratorResult crv_iterator_next (CrvIterator *it, GValue *elem);
void crv_iterator_resync (CrvIterator *it);
CrvIteratorResult crv_iterator_foreach (CrvIterator *it, CrvIteratorForeachFunction func, gpointer user_data);

CrvIterator *crv_element_iterate_pads (CrvElement *element);
CrvIterator *crv_element_iterate_src_pads (CrvElement *element);
CrvIterator *crv_element_iterate_sink_pads (CrvElement *element);
CrvIterator *crv_bin_iterate_elements (CrvBin *bin);
CrvIterator *crv_bin_iterate_recurse (CrvBin *bin);
CrvIterator *crv_bin_iterate_sinks (CrvBin *bin);
CrvIterator *crv_bin_iterate_sources (CrvBin *bin);
CrvIterator *crv_bin_iterate_all_by_element_factory_name (CrvBin *bin, const gchar *factory_name);
CrvIterator *crv_bin_iterate_all_by_interface (CrvBin *bin, GType iface);

/* Compares two file names as people sort them: digit runs by their value,
 * the rest without regard to case. */
gint crv_util_filename_compare (const gchar *a, const gchar *b);

G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvIterator, crv_iterator_free)

G_END_DECLS
