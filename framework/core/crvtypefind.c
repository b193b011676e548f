/* Type finding over a block of bytes: every registered type finder looks,
 * the most probable suggestion wins (the first of equals, by rank). */
#include "corvane/corvane.h"

/* Runs type finders over a block of memory and keeps their best guess.
   crv_type_find_helper_for_data fills a CrvTypeFind with the data_ callbacks, which share a
   DataFind on its stack, and passes it to one registered factory after another. Finders peek,
   suggest and ask the length through the small wrappers, which forward to those callbacks. */
const guint8 *
crv_type_find_peek (CrvTypeFind *find, gint64 offset, guint size)
{
  return find->peek (find->data, offset, size);
}

void
crv_type_find_suggest (CrvTypeFind *find, guint probability, CrvCaps *caps)
{
  find->suggest (find->data, probability, caps);
}

void
crv_type_find_suggest_from_string (CrvTypeFind *find, guint probability, const gchar *caps_text)
{
  CrvCaps *caps = crv_caps_from_string (caps_text);
  g_return_if_fail (caps != NULL);
  crv_type_find_suggest (find, probability, caps);
  crv_caps_unref (caps);
}

guint64
crv_type_find_get_length (CrvTypeFind *find)
{
  return find->get_length ? find->get_length (find->data) : 0;
}

typedef struct {
  const guint8 *data;
  gsize size;
  guint best_probability;
  CrvCaps *best_caps;
} DataFind;

static const guint8 *
data_peek (gpointer data, gint64 offset, guint size)
{
  DataFind *find = data;
  /* A negative offset counts from the end: with 100 bytes, -4 becomes 96. One that reaches before
     the start stays negative and gets NULL. */
  if (offset < 0)
    offset += (gint64) find->size;
  if (offset < 0 || (guint64) offset + size > find->size)
    return NULL;
  return find->data + offset;
}

static void
data_suggest (gpointer data, guint probability, CrvCaps *caps)
{
  DataFind *find = data;
  /* best_probability starts at 0, so a suggestion of probability 0 is never recorded. */
  if (probability <= find->best_probability)
    return;
  find->best_probability = probability;
  crv_caps_replace (&find->best_caps, caps);
}

static guint64
data_length (gpointer data)
{
  return ((DataFind *) data)->size;
}

CrvCaps *
crv_type_find_helper_for_data (GObject *object, const guint8 *data, gsize size,
    CrvTypeFindProbability *probability)
{
  (void) object;
  DataFind state = { data, size, 0, NULL };
  CrvTypeFind find = { data_peek, data_suggest, &state, data_length };
  GList *factories = crv_type_find_factory_get_list ();
  /* Reaching CRV_TYPE_FIND_MAXIMUM ends the search, so the finders sorted later are not run. */
  for (GList *l = factories; l && state.best_probability < CRV_TYPE_FIND_MAXIMUM; l = l->next)
    crv_type_find_factory_call_function (l->data, &find);
  crv_plugin_feature_list_free (factories);
  if (probability)
    *probability = state.best_probability;
  return state.best_caps;
}
