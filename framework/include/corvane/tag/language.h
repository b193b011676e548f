/* Language codes of tags (ISO 639-1 two-letter and ISO 639-2 three-letter
 * codes) and their English names. */
#pragma once

#include <glib.h>

G_BEGIN_DECLS

/* The English name of a code of either form, or NULL for an unknown code. */
const gchar *crv_tag_get_language_name (const gchar *language_code);
/* The two-letter code of a code of either form, or NULL. */
const gchar *crv_tag_get_language_code_iso_639_1 (const gchar *lang_code);

G_END_DECLS
