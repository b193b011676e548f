/* The timeline description of the command line, a "mox:" URI:
 *
 *   mox: word*
 *   +track audio|video [restrictions=CAPS]
 *   +clip URI-OR-PATH [start=T] [duration=T] [inpoint=T] [layer=N] [name=NAME]
 *   +test-clip PATTERN [start=T] [duration=T] [inpoint=T] [layer=N] [name=NAME]
 *   set-PROPERTY VALUE     sets a property of the last clip
 *
 * Words are separated by blanks; a value may be written in double quotes
 * (with \" and \\) or in brackets. T is seconds ("2.5") or "H:MM:SS.fraction".
 * A clip without start follows the last one of its layer; without duration
 * it lasts to the end of its media. */
#pragma once

#include <mox/mox-timeline.h>

G_BEGIN_DECLS

#define MOX_COMMAND_LINE_PREFIX "mox:"

/* A new text: the help of the named commands, or of all of them. */
gchar *mox_command_line_formatter_get_help (gint nargs, gchar **commands);
/* A new text "mox: ..." that describes the timeline and reads back to the
 * same timeline (and text). */
gchar *mox_command_line_formatter_get_timeline_uri (MOXTimeline *timeline);
/* Builds the description into the timeline; FALSE with the error, naming
 * the word. Media that cannot be used are added to failed (MOXAssetFailure*)
 * when given, else they fail the description. */
typedef struct {
  gchar *id;
  GError *error;
} MOXAssetFailure;
gboolean mox_command_line_formatter_load (MOXTimeline *timeline, const gchar *description,
    GPtrArray *failed, GError **error);
void mox_asset_failure_free (MOXAssetFailure *failure);

G_END_DECLS
