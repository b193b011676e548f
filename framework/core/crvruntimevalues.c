/* The text forms of the run-time value types, so that messages, tag lists
 * and test media show and read them: tag lists, date-times, samples,
 * clocks, TOCs, contexts and errors. */
#include "corvane/corvane.h"
#include "crvruntime-private.h"

#include <stdlib.h>
#include <string.h>

/* The readers and writers here share one convention: a writer returns a new string, or NULL when
   the value holds nothing, and a reader fills dest only on success, handing its new object over to
   dest. */
static gchar *
tag_list_text (const GValue *value)
{
  const CrvTagList *list = g_value_get_boxed (value);
  return list ? crv_tag_list_to_string (list) : NULL;
}

static gboolean
tag_list_read (GValue *dest, const gchar *text)
{
  CrvTagList *list = crv_tag_list_new_from_string (text);
  if (list)
    g_value_take_boxed (dest, list);
  return list != NULL;
}

static gchar *
date_time_text (const GValue *value)
{
  const CrvDateTime *datetime = g_value_get_boxed (value);
  return datetime ? crv_date_time_to_iso8601_string (datetime) : NULL;
}

static gboolean
date_time_read (GValue *dest, const gchar *text)
{
  CrvDateTime *datetime = crv_date_time_new_from_iso8601_string (text);
  if (datetime)
    g_value_take_boxed (dest, datetime);
  return datetime != NULL;
}

/* Orders by the ISO 8601 text. g_strcmp0 accepts NULL and sorts it first, so two empty values are
   equal and an empty one is less than a set one. */
static gint
date_time_compare (const GValue *a, const GValue *b)
{
  gchar *ta = date_time_text (a), *tb = date_time_text (b);
  gint order = g_strcmp0 (ta, tb);
  g_free (ta);
  g_free (tb);
  /* g_strcmp0 promises only the sign of its result, hence the mapping to the three constants. */
  return order < 0 ? CRV_VALUE_LESS_THAN : order > 0 ? CRV_VALUE_GREATER_THAN : CRV_VALUE_EQUAL;
}

/* A sample reads and writes as "<bytes>:<caps>", such as
 * "1024:image/png", or "<bytes>" without caps; the bytes of a sample
 * without a buffer are "none". */
static gchar *
sample_text (const GValue *value)
{
  CrvSample *sample = g_value_get_boxed (value);
  if (sample == NULL)
    return NULL;
  CrvBuffer *buffer = crv_sample_get_buffer (sample);
  CrvCaps *caps = crv_sample_get_caps (sample);
  gchar *size = buffer ? g_strdup_printf ("%" G_GSIZE_FORMAT, crv_buffer_get_size (buffer)) : g_strdup ("none");
  gchar *caps_text = caps ? crv_caps_to_string (caps) : NULL;
  /* g_strconcat stops at the first NULL, so without caps the list ends after the size and the text
     is just "1024". */
  gchar *text = g_strconcat (size, caps_text ? ":" : "", caps_text, NULL);
  g_free (caps_text);
  g_free (size);
  return text;
}

/* Rebuilds the size and caps of a sample, not its content: the text carries no bytes, so the new
   buffer merely has the stated length. */
static gboolean
sample_read (GValue *dest, const gchar *text)
{
  gboolean no_buffer = g_str_has_prefix (text, "none");
  /* Preset to just past "none", which is where parsing goes on when there is no buffer. With a
     number, g_ascii_strtoull moves it to the first character after the digits. */
  gchar *end = (gchar *) text + strlen ("none");
  guint64 size = no_buffer ? 0 : g_ascii_strtoull (text, &end, 10);
  /* Refuses text without digits, anything but ":" or the end after the size, and sizes above 64
     MiB (67108864 bytes). An overflowing number comes back as the largest 64-bit value and so
     fails the same limit, before any memory is allocated. */
  if (end == text || (*end != '\0' && *end != ':') || size > 64 * 1024 * 1024)
    return FALSE;
  CrvCaps *caps = NULL;
  /* A ":" promises caps, so "1024:" followed by text that does not parse fails as a whole. The
     buffer is allocated after this check, so there is nothing to release on this path. */
  if (*end == ':' && (caps = crv_caps_from_string (end + 1)) == NULL)
    return FALSE;
  CrvBuffer *buffer = no_buffer ? NULL : crv_buffer_new_allocate ((gsize) size);
  g_value_take_boxed (dest, crv_sample_new (buffer, caps, NULL, NULL));
  /* The references made in this function are dropped once the sample has been built from them. */
  if (buffer)
    crv_buffer_unref (buffer);
  if (caps)
    crv_caps_unref (caps);
  return TRUE;
}

static gchar *
clock_text (const GValue *value)
{
  CrvClock *clock = g_value_get_object (value);
  return clock ? g_strdup (CRV_OBJECT_NAME (clock)) : NULL;
}

/* Adds to *count instead of setting it, so the outermost caller must start from zero. Two top
   entries, one of them with three sub-entries, give 5. */
static void
count_entries (GList *entries, guint *count)
{
  for (GList *l = entries; l; l = l->next) {
    (*count)++;
    count_entries (crv_toc_entry_get_sub_entries (l->data), count);
  }
}

static gchar *
toc_text (const GValue *value)
{
  const CrvToc *toc = g_value_get_boxed (value);
  if (toc == NULL)
    return NULL;
  guint count = 0;
  count_entries (crv_toc_get_entries (toc), &count);
  return g_strdup_printf ("toc of %u entries", count);
}

static gchar *
context_text (const GValue *value)
{
  const CrvContext *context = g_value_get_boxed (value);
  return context ? g_strdup (crv_context_get_context_type (context)) : NULL;
}

/* A buffer reads and writes as its bytes in lower-case hexadecimal, as
 * codec data in caps. */
static gchar *
buffer_text (const GValue *value)
{
  CrvBuffer *buffer = g_value_get_boxed (value);
  if (buffer == NULL)
    return NULL;
  gsize size = crv_buffer_get_size (buffer);
  /* The extra byte keeps the request above zero, as g_malloc (0) returns NULL. An empty buffer
     therefore gives an empty string, while a missing buffer gives NULL. */
  guint8 *bytes = g_malloc (size + 1);
  crv_buffer_extract (buffer, 0, bytes, size);
  GString *text = g_string_sized_new (size * 2);
  for (gsize i = 0; i < size; i++)
    g_string_append_printf (text, "%02x", bytes[i]);
  g_free (bytes);
  return g_string_free (text, FALSE);
}

/* The reverse of buffer_text, also accepting upper-case digits. Each byte needs two digits, so an
   odd length is refused before anything is allocated. */
static gboolean
buffer_read (GValue *dest, const gchar *text)
{
  gsize length = strlen (text);
  if (length % 2 != 0)
    return FALSE;
  guint8 *bytes = g_malloc (length / 2 + 1);
  for (gsize i = 0; i < length; i += 2) {
    gint high = g_ascii_xdigit_value (text[i]), low = g_ascii_xdigit_value (text[i + 1]);
    if (high < 0 || low < 0) {
      g_free (bytes);
      return FALSE;
    }
    /* The first digit is the high half: "1f" becomes 1 * 16 + 15 = 31, stored at index i / 2. */
    bytes[i / 2] = (guint8) (high * 16 + low);
  }
  g_value_take_boxed (dest, crv_buffer_new_memdup (bytes, length / 2));
  g_free (bytes);
  return TRUE;
}

/* Buffers have equality but no order, so any difference is reported as unordered. Comparing the
   hexadecimal text also covers missing buffers: two of them are equal, and a missing one differs
   from an empty one. */
static gint
buffer_compare (const GValue *value1, const GValue *value2)
{
  gchar *text1 = buffer_text (value1), *text2 = buffer_text (value2);
  gint order = g_strcmp0 (text1, text2);
  g_free (text1);
  g_free (text2);
  return order == 0 ? CRV_VALUE_EQUAL : CRV_VALUE_UNORDERED;
}

/* Only the message is kept; the error's domain and code do not appear in the text, and the type
   has no reader. */
static gchar *
error_text (const GValue *value)
{
  const GError *error = g_value_get_boxed (value);
  return error ? g_strdup (error->message) : NULL;
}

/* Each row gives the type, its name, then the compare, write and read functions. A NULL reader
   marks a type that can be shown but not read back, and a NULL compare one without a comparison of
   its own. */
void
_crv_runtime_register_values (void)
{
  /* Built on the stack because type macros such as G_TYPE_ERROR call functions and so cannot
     initialise static data. The rows are gone when this function returns. */
  const CrvValueTable tables[] = {
    { CRV_TYPE_TAG_LIST, "taglist", NULL, tag_list_text, tag_list_read, { NULL } },
    { CRV_TYPE_DATE_TIME, "datetime", date_time_compare, date_time_text, date_time_read, { NULL } },
    { CRV_TYPE_SAMPLE, "sample", NULL, sample_text, sample_read, { NULL } },
    { CRV_TYPE_BUFFER, "buffer", buffer_compare, buffer_text, buffer_read, { NULL } },
    { CRV_TYPE_CLOCK, "CrvClock", NULL, clock_text, NULL, { NULL } },
    { CRV_TYPE_TOC, "toc", NULL, toc_text, NULL, { NULL } },
    { CRV_TYPE_CONTEXT, "context", NULL, context_text, NULL, { NULL } },
    { G_TYPE_ERROR, "GError", NULL, error_text, NULL, { NULL } },
  };
  for (guint i = 0; i < G_N_ELEMENTS (tables); i++)
    crv_value_register (&tables[i]);
}
