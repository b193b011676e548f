/* The issue registry and the library's own issues. */
#include "validate-private.h"

/* An issue owns copies of both strings, and the description may be NULL. The id doubles as the key
   in the registry. */
struct _CrvValidateIssue {
  GQuark id;
  gchar *summary;
  gchar *description;
  CrvValidateReportLevel default_level;
};

/* Guards the table pointer as well as its contents, because the table is created on first use and
   can be cleared again. */
static GMutex issues_lock;
/* NULL until the first registration and again after clearing; readers treat that as an empty
   registry. */
static GHashTable *issues; /* GQuark -> CrvValidateIssue */

/* Must be static, since GObject keeps using the array after the type is registered. The last row's
   NULL nick ends the search in crv_validate_report_level_get_name. */
static const GEnumValue level_values[] = {
  { CRV_VALIDATE_REPORT_LEVEL_CRITICAL, "CRV_VALIDATE_REPORT_LEVEL_CRITICAL", "critical" },
  { CRV_VALIDATE_REPORT_LEVEL_WARNING, "CRV_VALIDATE_REPORT_LEVEL_WARNING", "warning" },
  { CRV_VALIDATE_REPORT_LEVEL_ISSUE, "CRV_VALIDATE_REPORT_LEVEL_ISSUE", "issue" },
  { CRV_VALIDATE_REPORT_LEVEL_IGNORE, "CRV_VALIDATE_REPORT_LEVEL_IGNORE", "ignore" },
  { 0, NULL, NULL }
};

GType
crv_validate_report_level_get_type (void)
{
  static gsize type;
  /* Registers the type exactly once, even when several threads ask for it at the same time. */
  if (g_once_init_enter (&type))
    g_once_init_leave (&type, g_enum_register_static ("CrvValidateReportLevel", level_values));
  return type;
}

const gchar *
crv_validate_report_level_get_name (CrvValidateReportLevel level)
{
  for (guint i = 0; level_values[i].value_nick; i++)
    if ((CrvValidateReportLevel) level_values[i].value == level)
      return level_values[i].value_nick;
  return "unknown";
}

/* A deep copy, so a boxed copy can outlive the registry's issue and is released by
   crv_validate_issue_free on its own. */
static CrvValidateIssue *
issue_copy (CrvValidateIssue *issue)
{
  return crv_validate_issue_new (issue->id, issue->summary, issue->description, issue->default_level);
}

G_DEFINE_BOXED_TYPE (CrvValidateIssue, crv_validate_issue, issue_copy, crv_validate_issue_free)

CrvValidateIssue *
crv_validate_issue_new (GQuark issue_id, const gchar *summary, const gchar *description,
    CrvValidateReportLevel default_level)
{
  /* An id of 0 is no valid quark and is refused along with a missing summary. A NULL description
     is allowed, as g_strdup passes NULL through. */
  g_return_val_if_fail (issue_id != 0 && summary != NULL, NULL);
  CrvValidateIssue *issue = g_new0 (CrvValidateIssue, 1);
  issue->id = issue_id;
  issue->summary = g_strdup (summary);
  issue->description = g_strdup (description);
  issue->default_level = default_level;
  return issue;
}

void
crv_validate_issue_free (CrvValidateIssue *issue)
{
  if (issue == NULL)
    return;
  g_free (issue->summary);
  g_free (issue->description);
  g_free (issue);
}

/* Takes ownership of the issue in either case, so the caller must not use the pointer afterwards:
   it may already have been freed as a duplicate. */
void
crv_validate_issue_register (CrvValidateIssue *issue)
{
  g_return_if_fail (issue != NULL);
  g_mutex_lock (&issues_lock);
  /* NULL hash and compare functions make GLib use the pointer value itself, which suits a quark
     stored as a pointer. Only the values need a destroy function. */
  if (issues == NULL)
    issues = g_hash_table_new_full (NULL, NULL, NULL, (GDestroyNotify) crv_validate_issue_free);
  /* The first registration of an id wins. Replacing it would free an issue that callers of
     crv_validate_issue_from_id may still hold. */
  if (g_hash_table_contains (issues, GUINT_TO_POINTER (issue->id)))
    crv_validate_issue_free (issue);
  else
    g_hash_table_insert (issues, GUINT_TO_POINTER (issue->id), issue);
  g_mutex_unlock (&issues_lock);
}

/* Issues are never removed while the library runs, so a borrowed one
 * stays valid. */
CrvValidateIssue *
crv_validate_issue_from_id (GQuark issue_id)
{
  g_mutex_lock (&issues_lock);
  /* Gives NULL for an unknown id as well as for an empty registry. The issue still belongs to the
     table, so the caller must not free it. */
  CrvValidateIssue *issue = issues ? g_hash_table_lookup (issues, GUINT_TO_POINTER (issue_id)) : NULL;
  g_mutex_unlock (&issues_lock);
  return issue;
}

GQuark
crv_validate_issue_get_id (CrvValidateIssue *issue)
{
  return issue->id;
}

/* The string belongs to the issue and lasts only as long as it does. */
const gchar *
crv_validate_issue_get_summary (CrvValidateIssue *issue)
{
  return issue->summary;
}

const gchar *
crv_validate_issue_get_description (CrvValidateIssue *issue)
{
  return issue->description;
}

CrvValidateReportLevel
crv_validate_issue_get_default_level (CrvValidateIssue *issue)
{
  return issue->default_level;
}

/* Sorts by name, because quark numbers only reflect the order in which the strings were first
   seen. */
static gint
compare_ids (gconstpointer a, gconstpointer b)
{
  return g_strcmp0 (g_quark_to_string (GPOINTER_TO_UINT (a)), g_quark_to_string (GPOINTER_TO_UINT (b)));
}

void
crv_validate_print_issues (void)
{
  /* Held until the last line is printed, so no issue can be freed while its strings are in use. */
  g_mutex_lock (&issues_lock);
  /* The list is new but its keys are plain numbers, so freeing the list itself is enough. */
  GList *ids = issues ? g_list_sort (g_hash_table_get_keys (issues), compare_ids) : NULL;
  for (GList *l = ids; l; l = l->next) {
    CrvValidateIssue *issue = g_hash_table_lookup (issues, l->data);
    g_print ("%s (%s)\n  %s\n", g_quark_to_string (issue->id),
        crv_validate_report_level_get_name (issue->default_level), issue->summary);
    if (issue->description)
      g_print ("  %s\n", issue->description);
    g_print ("\n");
  }
  g_list_free (ids);
  g_mutex_unlock (&issues_lock);
}

/* The ids are the public names: they become quarks at registration and head each entry that
   crv_validate_print_issues writes. The level is the issue's default level. */
static const struct {
  const gchar *id;
  CrvValidateReportLevel level;
  const gchar *summary;
  const gchar *description;
} builtin_issues[] = {
  { "runtime::error-on-bus", CRV_VALIDATE_REPORT_LEVEL_CRITICAL, "An ERROR message was posted on the bus",
    "An element reported an error it could not recover from." },
  { "runtime::warning-on-bus", CRV_VALIDATE_REPORT_LEVEL_WARNING, "A WARNING message was posted on the bus",
    "An element reported a problem it could work around." },
  { "runtime::missing-plugin", CRV_VALIDATE_REPORT_LEVEL_CRITICAL, "A plugin is missing",
    "An element asked for a plugin that is not installed, so part of the media cannot be handled." },
  { "state::change-failure", CRV_VALIDATE_REPORT_LEVEL_CRITICAL, "A state change failed",
    "An element refused to change to the state it was asked for." },
  { "buffer::before-segment", CRV_VALIDATE_REPORT_LEVEL_CRITICAL, "A buffer was pushed before a segment",
    "Every buffer of a stream must follow a segment event that places it in time." },
  { "buffer::after-eos", CRV_VALIDATE_REPORT_LEVEL_CRITICAL, "A buffer was pushed after the end of stream",
    "Nothing but a flush or a new stream may follow an EOS event on a pad." },
  { "buffer::timestamp-backwards", CRV_VALIDATE_REPORT_LEVEL_CRITICAL, "Buffer time stamps went backwards",
    "Within a segment played forward, each buffer's time stamp must not be earlier than the one before." },
  { "buffer::timestamp-outside-segment", CRV_VALIDATE_REPORT_LEVEL_CRITICAL,
    "A buffer's time stamp lies outside the segment",
    "A buffer must overlap the segment it was pushed in (start to stop)." },
  { "event::seek-segment-mismatch", CRV_VALIDATE_REPORT_LEVEL_CRITICAL,
    "The segment after a flushing seek does not match the seek",
    "After a flushing seek the new segment must start where the seek asked, at the rate it asked." },
  { "event::seek-first-buffer-mismatch", CRV_VALIDATE_REPORT_LEVEL_CRITICAL,
    "The first buffer after a flushing seek does not match the seek",
    "The first buffer after a flushing seek must hold the position the seek asked for." },
  { "scenario::not-ended", CRV_VALIDATE_REPORT_LEVEL_CRITICAL, "The scenario did not run all its actions",
    "The pipeline ended (end of stream or error) before every action of the scenario was executed." },
  { "scenario::execution-error", CRV_VALIDATE_REPORT_LEVEL_CRITICAL, "An action of the scenario failed",
    "An action could not be executed, or what it checked was not so." },
  { "g-log::warning", CRV_VALIDATE_REPORT_LEVEL_WARNING, "A GLib warning was logged",
    "Something logged a warning through GLib while the pipeline ran." },
  { "g-log::critical", CRV_VALIDATE_REPORT_LEVEL_CRITICAL, "A GLib critical was logged",
    "Something logged a critical through GLib while the pipeline ran, usually a programming error." },
  { "media-descriptor::duration-mismatch", CRV_VALIDATE_REPORT_LEVEL_CRITICAL,
    "The duration differs from the media description", "The medium does not last as long as described." },
  { "media-descriptor::seekable-mismatch", CRV_VALIDATE_REPORT_LEVEL_CRITICAL,
    "Seekability differs from the media description", "The medium is seekable where it was described as not, or the other way." },
  { "media-descriptor::container-mismatch", CRV_VALIDATE_REPORT_LEVEL_CRITICAL,
    "The container differs from the media description", "The medium's container caps are not the described ones." },
  { "media-descriptor::tags-mismatch", CRV_VALIDATE_REPORT_LEVEL_CRITICAL,
    "Tags differ from the media description", "The global tags or a stream's tags are not the described ones." },
  { "media-descriptor::stream-count-mismatch", CRV_VALIDATE_REPORT_LEVEL_CRITICAL,
    "The streams differ from the media description", "The medium has more or fewer streams than described." },
  { "media-descriptor::caps-mismatch", CRV_VALIDATE_REPORT_LEVEL_CRITICAL,
    "A stream's caps differ from the media description", "A stream's caps are not the described ones." },
  { "media-descriptor::frames-mismatch", CRV_VALIDATE_REPORT_LEVEL_CRITICAL,
    "Frames differ from the media description", "A stream has other frames (count, times, flags, size or content) than described." },
};

/* g_quark_from_static_string keeps the pointer instead of copying, which is allowed because the
   ids are literals. Summaries and descriptions are copied by crv_validate_issue_new. A second call
   changes nothing: each new issue meets its id in the table and is freed. */
void
_crv_validate_register_issues (void)
{
  for (guint i = 0; i < G_N_ELEMENTS (builtin_issues); i++)
    crv_validate_issue_register (crv_validate_issue_new (g_quark_from_static_string (builtin_issues[i].id),
        builtin_issues[i].summary, builtin_issues[i].description, builtin_issues[i].level));
}

/* Frees each registered issue along with the table, so it may run only when no borrowed issue is
   in use any more. */
void
_crv_validate_clear_issues (void)
{
  g_mutex_lock (&issues_lock);
  /* Also resets the pointer to NULL, so a later registration starts a new table. */
  g_clear_pointer (&issues, g_hash_table_unref);
  g_mutex_unlock (&issues_lock);
}
