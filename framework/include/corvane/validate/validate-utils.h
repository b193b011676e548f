/* Helpers on structures and files of structures, and test files. */
#pragma once

#include <corvane/validate/validate-types.h>

G_BEGIN_DECLS

/* A field holding a string, a list or an array of strings as a new word
 * vector (a string is one word), or NULL. */
gchar **crv_validate_utils_get_strv (const CrvStructure *structure, const gchar *fieldname);
/* A time field: a nanosecond integer, seconds as a double or a
 * "H:MM:SS.fraction" text. */
gboolean crv_validate_utils_get_clocktime (const CrvStructure *structure, const gchar *fieldname,
    CrvClockTime *time);
/* The structures of a text of structure lines: "#" comments, a line
 * ending in "\" goes on with the next one. A new list of structures, or
 * NULL with the error naming the line. */
GList *crv_validate_utils_structs_parse_from_text (const gchar *text, GError **error);
/* The same from a file; NULL with the error when it cannot be read. */
GList *crv_validate_utils_structs_parse_from_filename (const gchar *path, GError **error, gpointer reserved);
void crv_validate_utils_structs_free (GList *structures);
/* Replaces every "$(name)" in the structure's string fields, in one pass,
 * by the variable's text (nested lists too); an unknown variable aborts. */
void crv_validate_utils_expand_variables (CrvStructure *structure, const CrvStructure *variables,
    const gchar *origin);

/* Reads a test file of structure lines whose first structure is "meta"
 * and makes it the test of the process: its other lines become the
 * scenario of the pipeline. The variables test-dir, test-name, videosink
 * and audiosink (fakesink with use_fakesinks; else the globals' or the
 * defaults) and the globals' fields are expanded. Returns the meta
 * structure (owned by the library); aborts on an unreadable file, a
 * missing meta, a test file that names itself or too deep a chain. */
const CrvStructure *crv_validate_setup_test_file (const gchar *path, gboolean use_fakesinks);
/* TRUE once a test file is set up. */
gboolean crv_validate_has_test_file (void);

G_END_DECLS
