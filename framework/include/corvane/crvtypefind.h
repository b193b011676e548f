/* Type finding: a type finder peeks at the start of a stream and suggests
 * caps with a probability. */
#pragma once

#include <corvane/crvtypes.h>

G_BEGIN_DECLS

typedef enum {
  CRV_TYPE_FIND_NONE = 0,
  CRV_TYPE_FIND_MINIMUM = 1,
  CRV_TYPE_FIND_POSSIBLE = 50,
  CRV_TYPE_FIND_LIKELY = 80,
  CRV_TYPE_FIND_NEARLY_CERTAIN = 99,
  CRV_TYPE_FIND_MAXIMUM = 100
} CrvTypeFindProbability;

struct _CrvTypeFind {
  /* The stream's bytes at offset (negative: from the end), or NULL when the
   * range is not available. */
  const guint8 *(*peek) (gpointer data, gint64 offset, guint size);
  void (*suggest) (gpointer data, guint probability, CrvCaps *caps);
  gpointer data;
  /* Length of the stream, 0 when not known. */
  guint64 (*get_length) (gpointer data);
};

typedef void (*CrvTypeFindFunction) (CrvTypeFind *find, gpointer user_data);

const guint8 *crv_type_find_peek (CrvTypeFind *find, gint64 offset, guint size);
void crv_type_find_suggest (CrvTypeFind *find, guint probability, CrvCaps *caps);
void crv_type_find_suggest_from_string (CrvTypeFind *find, guint probability,
    const gchar *caps_text);
guint64 crv_type_find_get_length (CrvTypeFind *find);

/* Runs every registered type finder over the bytes and returns the caps of
 * the most probable suggestion (a new reference), or NULL. */
CrvCaps *crv_type_find_helper_for_data (GObject *object, const guint8 *data,
    gsize size, CrvTypeFindProbability *probability);

G_END_DECLS
