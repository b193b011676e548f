/* Pipelines from text: the launch syntax.
 *
 *   description := item*             items not joined by "!" stay unlinked
 *   chain       := item ("!" item)*
 *   item        := FACTORY (PROP=VALUE)*
 *                | "(" (PROP=VALUE)* description ")"      a "bin"
 *                | FACTORY ".(" (PROP=VALUE)* description ")"
 *                | NAME "." [PAD]                          a named element
 *                | CAPS                                    between two "!"
 *
 * Values may be quoted with " or '. A word with "/" before any "=" at an
 * element's place is a caps filter; it runs to the next "!". */
#pragma once

#include <corvane/crvtypes.h>

G_BEGIN_DECLS

#define CRV_PARSE_ERROR (crv_parse_error_quark ())
GQuark crv_parse_error_quark (void);

typedef enum {
  CRV_PARSE_ERROR_SYNTAX,
  CRV_PARSE_ERROR_NO_SUCH_ELEMENT,
  CRV_PARSE_ERROR_NO_SUCH_PROPERTY,
  CRV_PARSE_ERROR_LINK,
  CRV_PARSE_ERROR_COULD_NOT_SET_PROPERTY,
  CRV_PARSE_ERROR_EMPTY_BIN,
  CRV_PARSE_ERROR_EMPTY
} CrvParseError;

/* A new element, or NULL; an element returned together with an error was
 * built with faults (a missing element, property or link). */
CrvElement *crv_parse_launch (const gchar *description, GError **error);
CrvElement *crv_parse_launchv (const gchar **words, GError **error);
/* Everything in one "bin"; with ghost_unlinked_pads, its first unlinked
 * source and sink pads get ghost pads "src" and "sink". */
CrvElement *crv_parse_bin_from_description (const gchar *description,
    gboolean ghost_unlinked_pads, GError **error);

typedef enum {
  CRV_PARSE_FLAG_NONE = 0,
  /* an element built with faults is dropped: NULL and the error */
  CRV_PARSE_FLAG_FATAL_ERRORS = 1 << 0,
  /* a description of one element gives that element, not a bin */
  CRV_PARSE_FLAG_NO_SINGLE_ELEMENT_BINS = 1 << 1,
  CRV_PARSE_FLAG_PLACE_IN_BIN = 1 << 2
} CrvParseFlags;

/* What a parse met on its way: the factories it could not find. */
typedef struct _CrvParseContext CrvParseContext;
struct _CrvParseContext {
  /*< private >*/
  GPtrArray *missing;
};

CrvParseContext *crv_parse_context_new (void);
void crv_parse_context_free (CrvParseContext *context);
/* A new NULL-terminated vector, or NULL when nothing was missing. */
gchar **crv_parse_context_get_missing_elements (CrvParseContext *context);

/* As crv_parse_bin_from_description; the result is always placed in a bin
 * unless NO_SINGLE_ELEMENT_BINS makes a lone element stand by itself. */
CrvElement *crv_parse_bin_from_description_full (const gchar *description,
    gboolean ghost_unlinked_pads, CrvParseContext *context, CrvParseFlags flags, GError **error);

G_END_DECLS
