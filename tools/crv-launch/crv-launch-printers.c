/* Tag and table-of-contents printers of crv-launch-1.0. */

#include "crv-launch.h"

/* Limits only the column of an entry's heading line; the recursion passes the uncapped depth on. */
#define MAX_TOC_INDENT 40

/* Returns a new string that the caller frees. A value without a time of day is given as ISO 8601
   text, since there are no hours, minutes or zone to format. The offset is in hours: 5.5 gives
   "(UTC +5.5h)" and -3 gives "(UTC -3h)", where %g supplies the minus sign itself and only the
   plus has to be added. */
static gchar *
date_time_text (const CrvDateTime *dt)
{
  gchar *zone, *text;
  gfloat offset;

  if (!crv_date_time_has_time (dt))
    return crv_date_time_to_iso8601_string (dt);

  offset = crv_date_time_get_time_zone_offset (dt);
  if (offset == 0)
    zone = g_strdup ("(UTC)");
  else
    zone = g_strdup_printf ("(UTC %s%gh)", offset > 0 ? "+" : "", offset);

  text = g_strdup_printf ("%04u-%02u-%02u %02u:%02u:%02u %s",
      (guint) crv_date_time_get_year (dt), (guint) crv_date_time_get_month (dt),
      (guint) crv_date_time_get_day (dt), (guint) crv_date_time_get_hour (dt),
      (guint) crv_date_time_get_minute (dt), (guint) crv_date_time_get_second (dt), zone);
  g_free (zone);
  return text;
}

/* Buffer and caps are borrowed from the sample and not released here, so the caller must hold its
   sample reference until the text is built. */
static gchar *
sample_text (CrvSample *sample)
{
  CrvBuffer *buffer = crv_sample_get_buffer (sample);
  CrvCaps *caps = crv_sample_get_caps (sample);
  gchar *caps_text, *text;

  if (buffer == NULL)
    return g_strdup ("NULL buffer");
  if (caps == NULL)
    return g_strdup_printf ("buffer of %u bytes", (guint) crv_buffer_get_size (buffer));

  caps_text = crv_caps_to_string (caps);
  text = g_strdup_printf ("buffer of %u bytes, type: %s", (guint) crv_buffer_get_size (buffer), caps_text);
  g_free (caps_text);
  return text;
}

/* The text of one value; NULL with *missing set when the list counts a
 * value that it cannot hand out. */
static gchar *
tag_value_text (const CrvTagList *list, const gchar *tag, guint index, gboolean *missing)
{
  GType type = crv_tag_get_type (tag);
  const GValue *value;

  if (type == G_TYPE_STRING) {
    gchar *str = NULL;

    /* On failure str is still NULL, so the return below serves both outcomes. */
    if (!crv_tag_list_get_string_index (list, tag, index, &str)) {
      g_warning ("Couldn't fetch string for %s tag", tag);
      *missing = TRUE;
    }
    return str;
  }
  if (type == CRV_TYPE_SAMPLE) {
    CrvSample *sample = NULL;
    gchar *text;

    if (!crv_tag_list_get_sample_index (list, tag, index, &sample)) {
      g_warning ("Couldn't fetch sample for %s tag", tag);
      *missing = TRUE;
      return NULL;
    }
    text = sample_text (sample);
    crv_sample_unref (sample);
    return text;
  }
  if (type == CRV_TYPE_DATE_TIME) {
    CrvDateTime *dt = NULL;
    gchar *text = NULL;

    if (crv_tag_list_get_date_time_index (list, tag, index, &dt)) {
      text = date_time_text (dt);
      crv_date_time_unref (dt);
    }
    return text;
  }
  value = crv_tag_list_get_value_index (list, tag, index);
  return value != NULL ? g_strdup_value_contents (value) : NULL;
}

void
launch_print_tag (const CrvTagList *list, const gchar *tag, gpointer data)
{
  gboolean *missing = data;
  guint count = crv_tag_list_get_tag_size (list, tag);

  /* The flag is tested before each value, so one already set by an earlier tag of the same walk
     makes this call print nothing. The caller must start it at FALSE. */
  for (guint i = 0; i < count && !*missing; i++) {
    gchar *text = tag_value_text (list, tag, i, missing);

    /* Only index 0 carries the nick; further values get 16 blanks in its place, so that the values
       line up in one column. */
    if (text != NULL)
      LAUNCH_PRINT ("%16s: %s\n", i == 0 ? launch_or_null (crv_tag_get_nick (tag)) : "", text);
    g_free (text);
  }
}

static void
print_toc_tag (const CrvTagList *list, const gchar *tag, gpointer data)
{
  guint depth = GPOINTER_TO_UINT (data);
  GValue value = G_VALUE_INIT;
  gchar *text;

  if (!crv_tag_list_copy_value (&value, list, tag))
    return;

  /* Strings are copied as they stand and other types serialized; a serializer that yields NULL
     ends up as "(NULL)". */
  text = G_VALUE_HOLDS_STRING (&value) ? g_value_dup_string (&value) : crv_value_serialize (&value);
  /* Two columns per depth step: an entry at depth 0 passes 2 to this function, so its tags start
     after 4 blanks. */
  crv_print ("%*s%s: %s\n", (int) (2 * depth), " ", launch_or_null (crv_tag_get_nick (tag)),
      launch_or_null (text));
  g_free (text);
  g_value_unset (&value);
}

void
launch_print_toc_entry (CrvTocEntry *entry, guint depth)
{
  guint indent = MIN (depth, MAX_TOC_INDENT);
  gint64 start, stop;
  CrvTagList *tags;

  LAUNCH_PRINT ("%*s%s:", (int) indent, "",
      launch_or_null (crv_toc_entry_type_get_nick (crv_toc_entry_get_entry_type (entry))));

  crv_toc_entry_get_start_stop_times (entry, &start, &stop);
  /* A bound that is not a valid clock time is left out of the heading, which may then show only
     one of the two or neither. */
  if (CRV_CLOCK_TIME_IS_VALID ((CrvClockTime) start))
    LAUNCH_PRINT (" start: %u:%02u:%02u.%09u", CRV_TIME_ARGS ((CrvClockTime) start));
  if (CRV_CLOCK_TIME_IS_VALID ((CrvClockTime) stop))
    LAUNCH_PRINT (" stop: %u:%02u:%02u.%09u", CRV_TIME_ARGS ((CrvClockTime) stop));
  LAUNCH_PRINT ("\n");

  tags = crv_toc_entry_get_tags (entry);
  if (tags != NULL)
    crv_tag_list_foreach (tags, print_toc_tag, GUINT_TO_POINTER (depth + 2));

  /* Children follow their parent's own tags, two levels deeper. */
  for (GList *l = crv_toc_entry_get_sub_entries (entry); l != NULL; l = l->next)
    launch_print_toc_entry (l->data, depth + 2);
}
