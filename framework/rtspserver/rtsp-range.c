/* Normal play time ranges: "npt=2.5-", "npt=0-5.000", "npt=now-". */
#include "rtsp-private.h"

#include <string.h>

/* Seconds as "s.fraction" or "h:mm:ss.fraction"; "now" is NONE. */
static gboolean
parse_npt_time (const gchar *text, CrvClockTime *time)
{
  gchar **parts;
  guint n;
  gdouble seconds = 0;
  gboolean ok = TRUE;

  if (strcmp (text, "now") == 0) {
    *time = CRV_CLOCK_TIME_NONE;
    return TRUE;
  }
  parts = g_strsplit (text, ":", -1);
  n = g_strv_length (parts);
  /* Either plain seconds or all of h:mm:ss; "5:30" is refused. */
  ok = n == 1 || n == 3;
  for (guint i = 0; ok && i < n; i++) {
    gchar *end;
    gdouble value;

    /* The leading digit rules out empty parts and signs, and only the last part may have a
       fraction. */
    ok = g_ascii_isdigit (parts[i][0]) && (i == n - 1 || strchr (parts[i], '.') == NULL);
    if (!ok)
      break;
    value = g_ascii_strtod (parts[i], &end);
    ok = *end == '\0' && value < 1e9 && (i == 0 || value < 60);
    /* "1:02:03.5" runs through 1 and 62 to 3723.5 seconds. */
    seconds = seconds * 60 + value;
  }
  g_strfreev (parts);
  if (ok)
    *time = (CrvClockTime) (seconds * CRV_SECOND + 0.5);
  return ok;
}

gboolean
crv_rtsp_range_parse (const gchar *header, CrvClockTime *start, CrvClockTime *stop)
{
  g_autofree gchar *copy = NULL;
  gchar *dash, *times;

  if (!g_str_has_prefix (header, "npt="))
    return FALSE;
  copy = g_strdup (header + 4);
  /* A time of day may follow after ";time=", which we need not honour. */
  if ((times = strchr (copy, ';')) != NULL)
    *times = '\0';
  g_strstrip (copy);
  dash = strchr (copy, '-');
  /* A start is required, so "npt=-5" is refused. */
  if (dash == NULL || dash == copy)
    return FALSE;
  *dash = '\0';
  if (!parse_npt_time (copy, start))
    return FALSE;
  if (dash[1] == '\0') {
    *stop = CRV_CLOCK_TIME_NONE;
    return TRUE;
  }
  /* The stop cannot be "now" and cannot lie before a known start; an equal one is allowed. */
  return parse_npt_time (dash + 1, stop) && CRV_CLOCK_TIME_IS_VALID (*stop)
      && (!CRV_CLOCK_TIME_IS_VALID (*start) || *stop >= *start);
}

/* The time must be valid. Milliseconds are cut, not rounded: 2.5 s gives "2.500" and 1.9996 s
   gives "1.999". */
static void
append_npt_time (GString *text, CrvClockTime time)
{
  g_string_append_printf (text, "%" G_GUINT64_FORMAT ".%03u", time / CRV_SECOND,
      (guint) (time % CRV_SECOND / CRV_MSECOND));
}

gchar *
crv_rtsp_range_to_string (CrvClockTime start, CrvClockTime stop)
{
  GString *text = g_string_new ("npt=");

  append_npt_time (text, start);
  g_string_append_c (text, '-');
  if (CRV_CLOCK_TIME_IS_VALID (stop))
    append_npt_time (text, stop);
  return g_string_free (text, FALSE);
}
