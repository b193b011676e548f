/* Date-times that know how much of themselves is given: a year, a month, a
 * day, a time of day (with its zone), seconds. */
#include "corvane/corvane.h"

#include <stdio.h>
#include <string.h>

/* Holds dates of varying precision in a reference-counted record. An ordered level tells how many
   parts were given; the getters compare against it and answer -1 for a missing date or time part.
   Callers mark a missing part with a negative number, and crv_date_time_new derives the level from
   that. The ISO parser checks its ranges and ends in the same constructor, and the writer prints
   no further than the level reaches. */
typedef enum { FIELDS_Y = 1, FIELDS_YM, FIELDS_YMD, FIELDS_YMD_HM, FIELDS_YMD_HMS } Fields;

struct _CrvDateTime {
  gint refcount;
  Fields fields;
  gint year, month, day, hour, minute;
  gdouble seconds;
  gfloat tzoffset; /* hours east of UTC */
};

G_DEFINE_BOXED_TYPE (CrvDateTime, crv_date_time, crv_date_time_ref, crv_date_time_unref)

static CrvDateTime *
date_time_new (Fields fields, gfloat tzoffset, gint year, gint month, gint day, gint hour,
    gint minute, gdouble seconds)
{
  CrvDateTime *datetime = g_new0 (CrvDateTime, 1);
  datetime->refcount = 1;
  datetime->fields = fields;
  datetime->tzoffset = tzoffset;
  datetime->year = year;
  datetime->month = month;
  datetime->day = day;
  datetime->hour = hour;
  datetime->minute = minute;
  datetime->seconds = seconds;
  return datetime;
}

CrvDateTime *
crv_date_time_new (gfloat tzoffset, gint year, gint month, gint day, gint hour, gint minute, gdouble seconds)
{
  g_return_val_if_fail (year > 0 && year <= 9999, NULL);
  /* The first missing part decides and later ones are ignored: year 2024, month -1, day 15 gives
     FIELDS_Y. Zero also means missing for month and day, but hour 0 is midnight, so only a
     negative hour is missing. */
  Fields fields = month <= 0 ? FIELDS_Y : day <= 0 ? FIELDS_YM : hour < 0 ? FIELDS_YMD
      : seconds < 0 ? FIELDS_YMD_HM : FIELDS_YMD_HMS;
  /* Missing parts get the lowest valid value, so 2024 alone is stored as 1 January, 00:00. Only
     the level tells this from a full date. */
  return date_time_new (fields, tzoffset, year, MAX (month, 1), MAX (day, 1), MAX (hour, 0),
      MAX (minute, 0), MAX (seconds, 0));
}

CrvDateTime *
crv_date_time_new_ymd (gint year, gint month, gint day)
{
  return crv_date_time_new (0, year, month, day, -1, -1, -1);
}

CrvDateTime *
crv_date_time_new_y (gint year)
{
  return crv_date_time_new (0, year, -1, -1, -1, -1, -1);
}

/* "YYYY", "YYYY-MM", "YYYY-MM-DD", then "THH:MM", ":SS[.fff]" and a zone
 * ("Z", "+HH", "+HHMM", "+HH:MM"). */
CrvDateTime *
crv_date_time_new_from_iso8601_string (const gchar *string)
{
  g_return_val_if_fail (string != NULL, NULL);
  gint year = -1, month = -1, day = -1, hour = -1, minute = -1;
  gdouble seconds = -1;
  gfloat tzoffset = 0;
  const gchar *p = string;
  gint used = 0;
  /* %n stores the number of characters read, so "99" gives 2 and is refused. */
  if (sscanf (p, "%4d%n", &year, &used) != 1 || used != 4)
    return NULL;
  p += used;
  /* When no number follows the dash, p stays on it and the end-of-text test below refuses a string
     such as "2024-". */
  if (*p == '-' && sscanf (p + 1, "%2d%n", &month, &used) == 1) {
    p += 1 + used;
    if (*p == '-' && sscanf (p + 1, "%2d%n", &day, &used) == 1)
      p += 1 + used;
  }
  if (*p == 'T' || *p == ' ') {
    /* The levels are nested, so a time needs a full date before it. */
    if (day < 0 || sscanf (p + 1, "%2d:%2d%n", &hour, &minute, &used) != 2)
      return NULL;
    p += 1 + used;
    if (*p == ':') {
      gchar *end = NULL;
      /* This parser ignores the locale, so the decimal mark is a point everywhere. */
      seconds = g_ascii_strtod (p + 1, &end);
      p = end;
    }
    if (*p == 'Z') {
      p++;
    } else if (*p == '+' || *p == '-') {
      gint sign = *p == '-' ? -1 : 1;
      gint zh = 0, zm = 0;
      if (sscanf (p + 1, "%2d%n", &zh, &used) != 1)
        return NULL;
      p += 1 + used;
      if (*p == ':')
        p++;
      if (sscanf (p, "%2d%n", &zm, &used) == 1)
        p += used;
      /* The sign covers hours and minutes alike: "-03:30" gives -(3 + 0.5) = -3.5. */
      tzoffset = sign * (zh + zm / 60.0f);
    }
  }
  /* Text left over is an error. -1 stands for a part not given and skips its test, while a written
     month "00" is refused here, before the constructor could take it as missing. Seconds below 61
     leave room for a leap second. */
  if (*p != '\0' || (month != -1 && (month < 1 || month > 12)) || (day != -1 && (day < 1 || day > 31))
      || (hour != -1 && (hour > 23 || minute > 59)) || seconds >= 61)
    return NULL;
  return crv_date_time_new (tzoffset, year, month, day, hour, minute, seconds);
}

CrvDateTime *
crv_date_time_ref (CrvDateTime *datetime)
{
  g_atomic_int_inc (&datetime->refcount);
  return datetime;
}

void
crv_date_time_unref (CrvDateTime *datetime)
{
  if (g_atomic_int_dec_and_test (&datetime->refcount))
    g_free (datetime);
}

/* Levels grow with precision, so one comparison is enough: FIELDS_YMD_HM has a day but no second. */
gboolean crv_date_time_has_year (const CrvDateTime *d) { return d->fields >= FIELDS_Y; }
gboolean crv_date_time_has_month (const CrvDateTime *d) { return d->fields >= FIELDS_YM; }
gboolean crv_date_time_has_day (const CrvDateTime *d) { return d->fields >= FIELDS_YMD; }
gboolean crv_date_time_has_time (const CrvDateTime *d) { return d->fields >= FIELDS_YMD_HM; }
gboolean crv_date_time_has_second (const CrvDateTime *d) { return d->fields >= FIELDS_YMD_HMS; }
gint crv_date_time_get_year (const CrvDateTime *d) { return d->year; }
gint crv_date_time_get_month (const CrvDateTime *d) { return crv_date_time_has_month (d) ? d->month : -1; }
gint crv_date_time_get_day (const CrvDateTime *d) { return crv_date_time_has_day (d) ? d->day : -1; }
gint crv_date_time_get_hour (const CrvDateTime *d) { return crv_date_time_has_time (d) ? d->hour : -1; }
gint crv_date_time_get_minute (const CrvDateTime *d) { return crv_date_time_has_time (d) ? d->minute : -1; }
gint crv_date_time_get_second (const CrvDateTime *d) { return crv_date_time_has_second (d) ? (gint) d->seconds : -1; }
gint crv_date_time_get_microsecond (const CrvDateTime *d)
{
  /* The fraction is scaled up: 12.25 seconds gives 250000. */
  return crv_date_time_has_second (d) ? (gint) ((d->seconds - (gint) d->seconds) * G_USEC_PER_SEC) : -1;
}
gfloat crv_date_time_get_time_zone_offset (const CrvDateTime *d) { return crv_date_time_has_time (d) ? d->tzoffset : 0; }

gchar *
crv_date_time_to_iso8601_string (const CrvDateTime *d)
{
  GString *text = g_string_new (NULL);
  g_string_append_printf (text, "%04d", d->year);
  if (crv_date_time_has_month (d))
    g_string_append_printf (text, "-%02d", d->month);
  if (crv_date_time_has_day (d))
    g_string_append_printf (text, "-%02d", d->day);
  if (crv_date_time_has_time (d)) {
    g_string_append_printf (text, "T%02d:%02d", d->hour, d->minute);
    if (crv_date_time_has_second (d))
      g_string_append_printf (text, ":%02d", (gint) d->seconds);
    if (d->tzoffset == 0) {
      g_string_append_c (text, 'Z');
    } else {
      /* Adding half a minute away from zero rounds offsets a float cannot hold exactly: -3.5
         becomes -210, printed as "-0330". The digits come from the absolute value, so the sign
         appears once. */
      gint minutes = (gint) (d->tzoffset * 60 + (d->tzoffset < 0 ? -0.5f : 0.5f));
      g_string_append_printf (text, "%c%02d%02d", minutes < 0 ? '-' : '+', ABS (minutes) / 60, ABS (minutes) % 60);
    }
  }
  return g_string_free (text, FALSE);
}
