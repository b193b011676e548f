/* A table of the common languages; codes compare without case, as media
 * files write them either way. */
#include <corvane/tag/language.h>

/* Resolves a two- or three-letter language code to a table row and hands back that row's name or
   two-letter code. Both public lookups go through find and turn its -1 into NULL. The strings
   returned are the table's own literals, so callers must not free them. */
static const struct {
  const gchar *two;
  const gchar *three;    /* bibliographic form */
  const gchar *terminology; /* terminology form where it differs */
  const gchar *name;
} languages[] = {
  { "ar", "ara", NULL, "Arabic" },
  { "cs", "cze", "ces", "Czech" },
  { "da", "dan", NULL, "Danish" },
  { "de", "ger", "deu", "German" },
  { "el", "gre", "ell", "Greek, Modern (1453-)" },
  { "en", "eng", NULL, "English" },
  { "es", "spa", NULL, "Spanish; Castilian" },
  { "fi", "fin", NULL, "Finnish" },
  { "fr", "fre", "fra", "French" },
  { "he", "heb", NULL, "Hebrew" },
  { "hi", "hin", NULL, "Hindi" },
  { "hu", "hun", NULL, "Hungarian" },
  { "it", "ita", NULL, "Italian" },
  { "ja", "jpn", NULL, "Japanese" },
  { "ko", "kor", NULL, "Korean" },
  { "nl", "dut", "nld", "Dutch; Flemish" },
  { "no", "nor", NULL, "Norwegian" },
  { "pl", "pol", NULL, "Polish" },
  { "pt", "por", NULL, "Portuguese" },
  { "ru", "rus", NULL, "Russian" },
  { "sv", "swe", NULL, "Swedish" },
  { "tr", "tur", NULL, "Turkish" },
  { "uk", "ukr", NULL, "Ukrainian" },
  { "zh", "chi", "zho", "Chinese" },
};

/* Returns the index of the first matching row; "de", "GER" and "deu" all give 3. */
static gint
find (const gchar *code)
{
  if (code == NULL)
    return -1;
  /* The terminology form is tested only when set, since g_ascii_strcasecmp needs two real strings. */
  for (guint i = 0; i < G_N_ELEMENTS (languages); i++)
    if (g_ascii_strcasecmp (code, languages[i].two) == 0 || g_ascii_strcasecmp (code, languages[i].three) == 0
        || (languages[i].terminology && g_ascii_strcasecmp (code, languages[i].terminology) == 0))
      return (gint) i;
  return -1;
}

const gchar *
crv_tag_get_language_name (const gchar *language_code)
{
  gint i = find (language_code);
  return i < 0 ? NULL : languages[i].name;
}

/* Also shortens longer codes: "fre" and "fra" both give "fr". */
const gchar *
crv_tag_get_language_code_iso_639_1 (const gchar *lang_code)
{
  gint i = find (lang_code);
  return i < 0 ? NULL : languages[i].two;
}
