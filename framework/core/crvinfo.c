/* Debug log of the library: per-category thresholds from CRV_DEBUG, one
 * line per record on standard error. */
#include "corvane/corvane.h"
#include "crvruntime-private.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Decides which debug records are written and formats them for standard error. Categories are
   registered once per name and kept in a list; rules parsed from a text such as CRV_DEBUG's give
   each one a threshold, and a category without a matching rule follows the default.
   categories_lock guards the two lists and the setting of the start time, while thresholds are
   atomic so that crv_debug_log_valist can test them without the lock. Small print helpers for
   standard output and standard error close the set. */
struct _CrvDebugCategory {
  gchar *name;
  gchar *description;
  guint color;
  gint threshold; /* atomic; -1 follows the default */
};

typedef struct {
  gchar *pattern;
  CrvDebugLevel level;
} ThresholdRule;

static GMutex categories_lock;
static GSList *categories;      /* CrvDebugCategory*, never freed */
static GSList *rules;           /* ThresholdRule*, in the order given */
static gint default_threshold = CRV_LEVEL_NONE;
/* Monotonic microseconds; 0 means not yet set. The first caller of ensure_start_time_locked fixes
   it, and record times count from there. */
static gint64 log_start_time;
static gint colored = TRUE; /* atomic; records are coloured only on a terminal */

CrvDebugCategory *_crv_cat_default = NULL;

/* Indexed by level, in step with level_colors; the empty slots are levels without a name. */
static const gchar *const level_names[] = {
  "", "ERROR", "WARN", "FIXME", "INFO", "DEBUG", "LOG", "TRACE", "", "MEMDUMP"
};
static const gchar *const level_colors[] = {
  "", "\033[31;01m", "\033[33;01m", "\033[35m", "\033[32;01m", "\033[36m", "\033[37m", "\033[37m", "",
  "\033[37m"
};
#define COLOR_RESET "\033[00m"

void
crv_debug_set_colored (gboolean on)
{
  g_atomic_int_set (&colored, on ? TRUE : FALSE);
}

gboolean
crv_debug_is_colored (void)
{
  return g_atomic_int_get (&colored);
}

/* The level name padded to seven columns, in its colour when asked. */
static gchar *
level_field (CrvDebugLevel level)
{
  const gchar *name = crv_debug_level_get_name (level);
  if (!crv_debug_is_colored () || !isatty (fileno (stderr)) || (guint) level >= G_N_ELEMENTS (level_colors))
    return g_strdup_printf ("%-7s", name);
  /* The padding is worked out by hand because a field width would count the colour codes too:
     ERROR has five letters, so two blanks follow the reset code. */
  return g_strdup_printf ("%s%s%s%*s", level_colors[level], name, COLOR_RESET, 7 - (int) strlen (name), "");
}

const gchar *
crv_debug_level_get_name (CrvDebugLevel level)
{
  if ((guint) level >= G_N_ELEMENTS (level_names))
    return "";
  return level_names[level];
}

/* Accepts a whole decimal number or a level name in any case, and leaves *level untouched when it
   returns FALSE. Numbers above CRV_LEVEL_MEMDUMP are lowered to it; "5x" is no number, since text
   remains after the digit, and matches no name either. */
static gboolean
parse_level (const gchar *text, CrvDebugLevel *level)
{
  gchar *end = NULL;
  guint64 number = g_ascii_strtoull (text, &end, 10);
  if (end != text && *end == '\0') {
    *level = (CrvDebugLevel) MIN (number, (guint64) CRV_LEVEL_MEMDUMP);
    return TRUE;
  }
  for (guint i = 1; i < G_N_ELEMENTS (level_names); i++) {
    /* Without the test for an empty name, an empty text, as left by the entry "pad:", would match
       an unnamed slot. */
    if (level_names[i][0] && g_ascii_strcasecmp (text, level_names[i]) == 0) {
      *level = (CrvDebugLevel) i;
      return TRUE;
    }
  }
  if (g_ascii_strcasecmp (text, "none") == 0) {
    *level = CRV_LEVEL_NONE;
    return TRUE;
  }
  if (g_ascii_strcasecmp (text, "warning") == 0) {
    *level = CRV_LEVEL_WARNING;
    return TRUE;
  }
  return FALSE;
}

/* Called with categories_lock held: the last matching rule wins. */
static void
apply_rules (CrvDebugCategory *category)
{
  /* Starts from "follow the default", so a category whose rule has been removed falls back to it.
     With the rules pad*:5 and then pad_x:2, pad_x ends at 2 and pad_y at 5. */
  gint threshold = -1;
  for (GSList *l = rules; l; l = l->next) {
    ThresholdRule *rule = l->data;
    if (g_pattern_match_simple (rule->pattern, category->name))
      threshold = rule->level;
  }
  g_atomic_int_set (&category->threshold, threshold);
}

static void
ensure_start_time_locked (void)
{
  if (log_start_time == 0)
    log_start_time = g_get_monotonic_time ();
}

/* Returns the existing category when the name is known, keeping its first colour and description.
   Search and insertion share one hold of the lock, so two threads asking for the same name get the
   same category. */
CrvDebugCategory *
crv_debug_category_new (const gchar *name, guint color, const gchar *description)
{
  g_return_val_if_fail (name != NULL, NULL);
  g_mutex_lock (&categories_lock);
  ensure_start_time_locked ();
  for (GSList *l = categories; l; l = l->next) {
    CrvDebugCategory *existing = l->data;
    if (strcmp (existing->name, name) == 0) {
      g_mutex_unlock (&categories_lock);
      return existing;
    }
  }
  CrvDebugCategory *category = g_new0 (CrvDebugCategory, 1);
  category->name = g_strdup (name);
  category->description = g_strdup (description ? description : "");
  category->color = color;
  /* Rules may have been given before the category existed, so they are applied before it becomes
     visible in the list. */
  apply_rules (category);
  categories = g_slist_prepend (categories, category);
  g_mutex_unlock (&categories_lock);
  return category;
}

const gchar *
crv_debug_category_get_name (CrvDebugCategory *category)
{
  return category ? category->name : NULL;
}

const gchar *
crv_debug_category_get_description (CrvDebugCategory *category)
{
  return category ? category->description : NULL;
}

CrvDebugLevel
crv_debug_category_get_threshold (CrvDebugCategory *category)
{
  if (category == NULL)
    return CRV_LEVEL_NONE;
  gint threshold = g_atomic_int_get (&category->threshold);
  if (threshold < 0)
    threshold = g_atomic_int_get (&default_threshold);
  return (CrvDebugLevel) threshold;
}

/* The value lasts until the next crv_debug_set_threshold_from_string, which works out every
   category's threshold from the rules again. */
void
crv_debug_category_set_threshold (CrvDebugCategory *category, CrvDebugLevel level)
{
  g_return_if_fail (category != NULL);
  g_atomic_int_set (&category->threshold, level);
}

CrvDebugLevel
crv_debug_get_default_threshold (void)
{
  return (CrvDebugLevel) g_atomic_int_get (&default_threshold);
}

void
crv_debug_set_default_threshold (CrvDebugLevel level)
{
  g_atomic_int_set (&default_threshold, level);
}

/* Reads comma-separated entries of the form pattern:level, or a bare level for the default;
   entries that are empty or have an unknown level are skipped. For "4,pad*:6,*:2" the default
   becomes 4, a rule for pad* is added, and the default then becomes 2. Without reset, new rules go
   after the earlier ones and so win over them. A NULL list counts as empty, which together with
   reset clears everything. */
void
crv_debug_set_threshold_from_string (const gchar *list, gboolean reset)
{
  g_mutex_lock (&categories_lock);
  ensure_start_time_locked ();
  if (reset) {
    for (GSList *l = rules; l; l = l->next) {
      ThresholdRule *rule = l->data;
      g_free (rule->pattern);
      g_free (rule);
    }
    g_clear_pointer (&rules, g_slist_free);
    g_atomic_int_set (&default_threshold, CRV_LEVEL_NONE);
  }
  gchar **items = g_strsplit (list ? list : "", ",", -1);
  for (gchar **item = items; *item; item++) {
    gchar *entry = g_strstrip (*item);
    if (*entry == '\0')
      continue;
    CrvDebugLevel level;
    /* The last colon separates the level, so a pattern may hold colons itself: "a:b:5" gives the
       pattern "a:b" and level 5. */
    gchar *colon = strrchr (entry, ':');
    if (colon == NULL) {
      if (parse_level (entry, &level))
        g_atomic_int_set (&default_threshold, level);
      continue;
    }
    *colon = '\0';
    if (!parse_level (g_strstrip (colon + 1), &level))
      continue;
    gchar *pattern = g_strstrip (entry);
    if (strcmp (pattern, "*") == 0) {
      g_atomic_int_set (&default_threshold, level);
      continue;
    }
    ThresholdRule *rule = g_new0 (ThresholdRule, 1);
    /* The pattern points into the split items, which are freed below, so the rule needs its own
       copy. */
    rule->pattern = g_strdup (pattern);
    rule->level = level;
    rules = g_slist_append (rules, rule);
  }
  g_strfreev (items);
  /* Existing categories hold a computed threshold, so they must be worked out again from the
     changed rules. */
  for (GSList *l = categories; l; l = l->next)
    apply_rules (l->data);
  g_mutex_unlock (&categories_lock);
}

void
crv_debug_log_valist (CrvDebugCategory *category, CrvDebugLevel level,
    const gchar *file, const gchar *function, gint line, GObject *object,
    const gchar *format, va_list args)
{
  /* The test comes before any formatting, so a suppressed record costs little more than an atomic
     read or two. */
  if (category == NULL || level > crv_debug_category_get_threshold (category))
    return;
  /* Nanoseconds since the start. The start time is set by then, because a category can only come
     from crv_debug_category_new. An elapsed 3661000002 microseconds is printed as
     1:01:01.000002000. */
  gint64 elapsed = (g_get_monotonic_time () - log_start_time) * 1000;
  gchar *message = g_strdup_vprintf (format, args);
  const gchar *base = file ? strrchr (file, '/') : NULL;
  base = base ? base + 1 : (file ? file : "");
  /* The object is named by type and address only: asking its name would take
   * its lock, and records are written from under that lock too. */
  gchar *where = object ? g_strdup_printf ("<%s@%p> ", G_OBJECT_TYPE_NAME (object), (void *) object)
                        : g_strdup ("");
  gchar *level_text = level_field (level);
  gchar *record = g_strdup_printf ("%u:%02u:%02u.%09u %6d %p %s %20s %s:%d:%s: %s%s\n",
      (guint) (elapsed / (G_GINT64_CONSTANT (3600) * G_USEC_PER_SEC * 1000)),
      (guint) ((elapsed / (G_GINT64_CONSTANT (60) * G_USEC_PER_SEC * 1000)) % 60),
      (guint) ((elapsed / (G_USEC_PER_SEC * 1000)) % 60),
      (guint) (elapsed % (G_USEC_PER_SEC * 1000)),
      (int) getpid (), (void *) g_thread_self (), level_text,
      category->name, base, line, function ? function : "", where, message);
  /* One write per record keeps lines of several threads whole. */
  fputs (record, stderr);
  fflush (stderr);
  g_free (record);
  g_free (level_text);
  g_free (where);
  g_free (message);
}

void
crv_debug_log (CrvDebugCategory *category, CrvDebugLevel level,
    const gchar *file, const gchar *function, gint line, GObject *object,
    const gchar *format, ...)
{
  va_list args;
  va_start (args, format);
  crv_debug_log_valist (category, level, file, function, line, object, format, args);
  va_end (args);
}

/* Sets the start time itself when nothing has done so, so an early first call gives a value near
   zero and not the machine's uptime. It takes categories_lock and must not be called with that
   lock held. */
CrvClockTime
_crv_debug_get_elapsed (void)
{
  g_mutex_lock (&categories_lock);
  ensure_start_time_locked ();
  gint64 start = log_start_time;
  g_mutex_unlock (&categories_lock);
  return (CrvClockTime) (g_get_monotonic_time () - start) * 1000;
}

/* Called once by crv_init, before the plugins load. */
void
_crv_debug_init (void)
{
  CRV_DEBUG_CATEGORY_INIT (_crv_cat_default, "default", 0, "default debug category");
  const gchar *env = g_getenv ("CRV_DEBUG");
  if (env != NULL)
    crv_debug_set_threshold_from_string (env, FALSE);
  _crv_tags_init ();
  _crv_runtime_register_values ();
}

static void
print_valist (FILE *stream, const gchar *format, va_list args, gboolean newline)
{
  /* The text is built whole before writing, so only the newline is a separate write; the flush
     makes output appear at once even when the stream is a pipe. */
  gchar *text = g_strdup_vprintf (format, args);
  fputs (text, stream);
  if (newline)
    fputc ('\n', stream);
  fflush (stream);
  g_free (text);
}

void
crv_print (const gchar *format, ...)
{
  va_list args;
  va_start (args, format);
  print_valist (stdout, format, args, FALSE);
  va_end (args);
}

void
crv_println (const gchar *format, ...)
{
  va_list args;
  va_start (args, format);
  print_valist (stdout, format, args, TRUE);
  va_end (args);
}

void
crv_printerr (const gchar *format, ...)
{
  va_list args;
  va_start (args, format);
  print_valist (stderr, format, args, FALSE);
  va_end (args);
}

void
crv_printerrln (const gchar *format, ...)
{
  va_list args;
  va_start (args, format);
  print_valist (stderr, format, args, TRUE);
  va_end (args);
}
