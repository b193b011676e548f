/* Scenario actions that edit the timeline of the scenario's MOXPipeline.
 * Each may also stand in a config scenario, which runs as the monitor is
 * made: a project is then edited before the pipeline first plays it.
 * Edits reach the tracks' streams at the next commit. */
#include "mox-private.h"

#include <corvane/validate/validate.h>

#define NAMESPACE "mox"
/* The deepest layer the description format reads, too. */
#define MAX_LAYER_PRIORITY 1000

/* The attribute stands on a separate declaration because GCC does not take it after the parameters
   of a definition. It makes the compiler check the arguments from the fourth on against the
   format, the third. */
static void
execution_error (CrvValidateScenario *scenario, CrvValidateAction *action, const gchar *format, ...)
    G_GNUC_PRINTF (3, 4);

/* Puts the action's type before the text, as in "remove-layer: the timeline has no layer of
   priority 7". It only reports; the caller still has to return its failure. */
static void
execution_error (CrvValidateScenario *scenario, CrvValidateAction *action, const gchar *format, ...)
{
  va_list args;
  va_start (args, format);
  gchar *text = g_strdup_vprintf (format, args);
  va_end (args);
  crv_validate_report (CRV_VALIDATE_REPORTER (scenario), CRV_VALIDATE_ISSUE_SCENARIO_EXECUTION_ERROR, "%s: %s",
      action->type, text);
  g_free (text);
}

/* The timeline (a new reference), or NULL after reporting why there is
 * none, with the action's result in *ret. */
static MOXTimeline *
timeline_of (CrvValidateScenario *scenario, CrvValidateAction *action, gint *ret)
{
  CrvElement *pipeline = crv_validate_scenario_get_pipeline (scenario);
  if (pipeline == NULL) {
    execution_error (scenario, action, "the pipeline has been destroyed");
    *ret = CRV_VALIDATE_EXECUTE_ACTION_ERROR_REPORTED;
    return NULL;
  }
  /* Stays NULL both for another kind of pipeline and for a MOXPipeline without a timeline, so one
     report below serves both. The reference that g_object_get hands over passes to the caller. */
  MOXTimeline *timeline = NULL;
  if (MOX_IS_PIPELINE (pipeline))
    g_object_get (pipeline, "timeline", &timeline, NULL);
  if (timeline == NULL) {
    execution_error (scenario, action, "%s plays no editing timeline", CRV_OBJECT_NAME (pipeline));
    *ret = CRV_VALIDATE_EXECUTE_ACTION_ERROR;
  }
  /* Released only now because the report above still reads the pipeline's name. */
  crv_object_unref (pipeline);
  return timeline;
}

/* A layer priority: a whole number from 0 to MAX_LAYER_PRIORITY. */
static gboolean
get_priority (const CrvStructure *s, const gchar *field, guint *priority)
{
  /* The field may be held as a signed or an unsigned integer. A negative one is turned away before
     the cast could make it a huge priority. */
  gint signed_value;
  if (crv_structure_get_int (s, field, &signed_value)) {
    if (signed_value < 0)
      return FALSE;
    *priority = (guint) signed_value;
  } else if (!crv_structure_get_uint (s, field, priority)) {
    return FALSE;
  }
  /* A value that is too large has already been stored by now, so callers may use *priority only
     after TRUE. */
  return *priority <= MAX_LAYER_PRIORITY;
}

/* The clip of that name (a new reference), or NULL. */
static MOXClip *
find_clip (MOXTimeline *timeline, const gchar *name)
{
  /* Searches from the first layer down and stops at the first match. The match gets its own
     reference before the list of clips, which holds one on each, is freed. */
  MOXClip *found = NULL;
  for (GList *l = timeline->layers; l && found == NULL; l = l->next) {
    GList *clips = mox_layer_get_clips (l->data);
    for (GList *c = clips; c && found == NULL; c = c->next)
      if (g_strcmp0 (mox_timeline_element_get_name (c->data), name) == 0)
        found = g_object_ref (c->data);
    g_list_free_full (clips, g_object_unref);
  }
  return found;
}

static gboolean
edit_add_layer (CrvValidateScenario *scenario, CrvValidateAction *action, MOXTimeline *timeline)
{
  /* A layer's priority is its position in the list, so the count is the first free one. With three
     layers (0 to 2) the default is 3, a given 2 is refused, and a given 5 makes 3 and 4 as well. */
  guint count = g_list_length (timeline->layers), priority = count;
  if (crv_structure_has_field (action->structure, "priority")
      && !get_priority (action->structure, "priority", &priority)) {
    execution_error (scenario, action, "\"priority\" is no layer priority (0 to %d)", MAX_LAYER_PRIORITY);
    return FALSE;
  }
  if (priority < count) {
    execution_error (scenario, action, "the timeline has a layer of priority %u already", priority);
    return FALSE;
  }
  /* Called for its effect: asking for a layer that is missing makes it. */
  mox_timeline_get_layer (timeline, priority);
  return TRUE;
}

static gboolean
edit_remove_layer (CrvValidateScenario *scenario, CrvValidateAction *action, MOXTimeline *timeline)
{
  guint priority;
  MOXLayer *layer;
  /* There is no default here, so an absent field fails in the same way as one that does not read. */
  if (!get_priority (action->structure, "priority", &priority)) {
    execution_error (scenario, action, "\"priority\" is no layer priority (0 to %d)", MAX_LAYER_PRIORITY);
    return FALSE;
  }
  /* Past the end of the list g_list_nth_data gives NULL, which covers an empty timeline too. */
  if ((layer = g_list_nth_data (timeline->layers, priority)) == NULL) {
    execution_error (scenario, action, "the timeline has no layer of priority %u", priority);
    return FALSE;
  }
  return mox_timeline_remove_layer (timeline, layer);
}

/* An optional time field; FALSE after reporting one that does not read. */
static gboolean
read_time (CrvValidateScenario *scenario, CrvValidateAction *action, const gchar *field, CrvClockTime *time,
    gboolean *given)
{
  /* An absent field leaves *time and *given as they were, so the caller has to set its defaults
     beforehand. */
  if (!crv_structure_has_field (action->structure, field))
    return TRUE;
  if (!crv_validate_utils_get_clocktime (action->structure, field, time)) {
    execution_error (scenario, action, "\"%s\" is no time", field);
    return FALSE;
  }
  /* Set only once the time has been read. Callers pass NULL where leaving the field out means the
     same as giving 0. */
  if (given)
    *given = TRUE;
  return TRUE;
}

/* Where the action puts its clip; FALSE after reporting a field that does
 * not read. */
static gboolean
read_place (CrvValidateScenario *scenario, CrvValidateAction *action, MOXClipPlace *place)
{
  const CrvStructure *s = action->structure;
  if (crv_structure_has_field (s, "layer-priority") && !get_priority (s, "layer-priority", &place->layer)) {
    execution_error (scenario, action, "\"layer-priority\" is no layer priority (0 to %d)", MAX_LAYER_PRIORITY);
    return FALSE;
  }
  /* Borrowed from the action's structure, so the place must not be used after the action is gone.
     NULL when the field is absent or not a string. */
  place->name = crv_structure_get_string (s, "clip-name");
  /* Stops at the first field that does not read, which keeps it to one report. start and duration
     carry a flag because leaving them out differs from giving 0: a clip without a start goes after
     the last one in its layer. */
  return read_time (scenario, action, "start", &place->start, &place->has_start)
      && read_time (scenario, action, "inpoint", &place->inpoint, NULL)
      && read_time (scenario, action, "duration", &place->duration, &place->has_duration);
}

/* The clip the action describes, or NULL after reporting why not. */
static MOXClip *
clip_for (CrvValidateScenario *scenario, CrvValidateAction *action, MOXTimeline *timeline, MOXClipPlace *place)
{
  const gchar *asset_id = crv_structure_get_string (action->structure, "asset-id");
  const gchar *kind = crv_structure_get_string (action->structure, "kind");
  /* Only a missing kind, or one that is not a string, falls back to uri; any other text is checked
     below. */
  if (kind == NULL)
    kind = "uri";
  if (asset_id == NULL) {
    execution_error (scenario, action, "\"asset-id\" is no text");
    return NULL;
  }
  if (g_strcmp0 (kind, "uri") != 0 && g_strcmp0 (kind, "test") != 0) {
    execution_error (scenario, action, "\"kind\" is \"%s\", not uri or test", kind);
    return NULL;
  }
  if (!read_place (scenario, action, place))
    return NULL;
  /* The name is checked before the clip is made, so a clash leaves nothing to undo. An unnamed
     clip skips the search. */
  MOXClip *named = place->name ? find_clip (timeline, place->name) : NULL;
  if (named) {
    execution_error (scenario, action, "the timeline has a clip named %s already", place->name);
    g_object_unref (named);
    return NULL;
  }
  GError *error = NULL;
  MOXClip *clip = _mox_clip_new_for (kind, asset_id, NULL, &error);
  /* The asset's own message says most; the bare id stands in when no error was set. */
  if (clip == NULL)
    execution_error (scenario, action, "%s", error ? error->message : asset_id);
  g_clear_error (&error);
  return clip;
}

static gboolean
edit_add_clip (CrvValidateScenario *scenario, CrvValidateAction *action, MOXTimeline *timeline)
{
  /* The zeros are the defaults that read_place relies on: layer 0, no name, inpoint 0, and neither
     start nor duration given. */
  MOXClipPlace place = { 0 };
  MOXClip *clip = clip_for (scenario, action, timeline, &place);
  if (clip == NULL)
    return FALSE;
  /* The layer is asked for only once the clip exists, so an action that fails earlier does not
     leave a new empty layer behind. */
  _mox_layer_place_clip (mox_timeline_get_layer (timeline, place.layer), clip, &place);
  return TRUE;
}

static gboolean
edit_remove_clip (CrvValidateScenario *scenario, CrvValidateAction *action, MOXTimeline *timeline)
{
  const gchar *name = crv_structure_get_string (action->structure, "clip-name");
  /* A missing name and an unknown one end in the same report, the first shown as "(no text)". */
  MOXClip *clip = name ? find_clip (timeline, name) : NULL;
  if (clip == NULL) {
    execution_error (scenario, action, "the timeline has no clip named %s", name ? name : "(no text)");
    return FALSE;
  }
  /* The reference from find_clip keeps the clip alive through the removal, even if the layer held
     the last other one. */
  gboolean removed = mox_layer_remove_clip (mox_clip_get_layer (clip), clip);
  g_object_unref (clip);
  return removed;
}

static gboolean
edit_commit (CrvValidateScenario *scenario, CrvValidateAction *action, MOXTimeline *timeline)
{
  /* A failed commit fails the action without a further report from here. */
  return mox_timeline_commit (timeline);
}

static gboolean
edit_serialize_project (CrvValidateScenario *scenario, CrvValidateAction *action, MOXTimeline *timeline)
{
  const gchar *where = crv_structure_get_string (action->structure, "uri");
  /* A valid URI is used as it stands and anything else is taken as a file name. A missing field
     and a name that cannot be converted both leave uri NULL and share one report. */
  gchar *uri = where == NULL ? NULL : crv_uri_is_valid (where) ? g_strdup (where) : crv_filename_to_uri (where, NULL);
  GError *error = NULL;
  gboolean saved = FALSE;
  if (uri == NULL)
    execution_error (scenario, action, "\"uri\" is no URI or file name");
  else if (!mox_timeline_save_to_uri (timeline, uri, NULL, TRUE, &error))
    execution_error (scenario, action, "could not save the project to %s: %s", uri,
        error ? error->message : "unknown error");
  else
    saved = TRUE;
  g_clear_error (&error);
  g_free (uri);
  return saved;
}

/* The tables are handed over without a length, so each must end with this entry, whose NULL name
   marks the end. */
#define END_OF_PARAMETERS { NULL, NULL, FALSE, NULL, NULL, NULL, { NULL } }
#define TIME_TYPES "double (seconds), string (H:MM:SS.fraction) or guint64 (ns)"

/* The range and the default are text for the reader; the checks are in get_priority and
   edit_add_layer. A change of MAX_LAYER_PRIORITY has to be carried into these strings by hand,
   here and in the tables of remove-layer and add-clip. */
static const CrvValidateActionParameter add_layer_parameters[] = {
  { "priority", "The new layer's priority (0 lies on top); the layers above it are made when missing", FALSE,
    "int (0 to 1000)", NULL, "below the last layer", { NULL } },
  END_OF_PARAMETERS
};

static const CrvValidateActionParameter remove_layer_parameters[] = {
  { "priority", "The priority of the layer to remove; the layers below it move up", TRUE, "int (0 to 1000)", NULL,
    NULL, { NULL } },
  END_OF_PARAMETERS
};

/* The defaults named here come about in several places: the kind in clip_for, the layer and
   inpoint from the zeroed place in edit_add_clip, and the start through has_start staying FALSE. */
static const CrvValidateActionParameter add_clip_parameters[] = {
  { "asset-id", "What the clip plays: a media file's URI or name (from the current folder), or a test clip's "
    "pattern", TRUE, "string", NULL, NULL, { NULL } },
  { "kind", "uri (a media file) or test (a generated picture and tone)", FALSE, "string", NULL, "uri", { NULL } },
  { "clip-name", "The clip's name, unique in the timeline", FALSE, "string", NULL, "uriclip<n> or testclip<n>",
    { NULL } },
  { "layer-priority", "The priority of the clip's layer, which is made when missing", FALSE, "int (0 to 1000)", NULL,
    "0", { NULL } },
  { "start", "Where the clip begins in the timeline", FALSE, TIME_TYPES, NULL, "the end of its layer's last clip",
    { NULL } },
  { "inpoint", "Where the clip begins in its media", FALSE, TIME_TYPES, NULL, "0", { NULL } },
  { "duration", "How long the clip lasts", FALSE, TIME_TYPES, NULL, "to its media's end", { NULL } },
  END_OF_PARAMETERS
};

static const CrvValidateActionParameter remove_clip_parameters[] = {
  { "clip-name", "The name of the clip to remove", TRUE, "string", NULL, NULL, { NULL } },
  END_OF_PARAMETERS
};

static const CrvValidateActionParameter serialize_project_parameters[] = {
  { "uri", "Where the project file goes: a file URI or a file name; a file there is replaced", TRUE, "string",
    NULL, NULL, { NULL } },
  END_OF_PARAMETERS
};

/* An action without parameters still gets a table, holding the end mark alone. */
static const CrvValidateActionParameter no_parameters[] = { END_OF_PARAMETERS };

/* One edit of the timeline; FALSE when it failed (after reporting why,
 * where there is more to tell). */
typedef gboolean (*TimelineEdit) (CrvValidateScenario *scenario, CrvValidateAction *action, MOXTimeline *timeline);

/* The single list of actions: registration and execute_edit both walk it, so a new action needs
   just its edit function, a parameter table and a row here. */
static const struct {
  const gchar *name;
  TimelineEdit edit;
  const CrvValidateActionParameter *parameters;
  const gchar *description;
} action_types[] = {
  { "add-layer", edit_add_layer, add_layer_parameters, "Adds a layer to the timeline." },
  { "remove-layer", edit_remove_layer, remove_layer_parameters,
    "Removes a layer and its clips from the timeline." },
  { "add-clip", edit_add_clip, add_clip_parameters, "Adds a clip to a layer of the timeline." },
  { "remove-clip", edit_remove_clip, remove_clip_parameters, "Removes a clip from the timeline." },
  { "commit", edit_commit, no_parameters, "Commits the timeline: its tracks stream the clips as they lie now." },
  { "serialize-project", edit_serialize_project, serialize_project_parameters,
    "Saves the timeline as a project file." },
};

/* Every action type runs here: its edit gets the timeline. */
static gint
execute_edit (CrvValidateScenario *scenario, CrvValidateAction *action)
{
  /* The framework calls one function for every action, so the row is found again by the action's
     type, compared with the name without its namespace. */
  guint i = 0;
  while (i < G_N_ELEMENTS (action_types) && g_strcmp0 (action_types[i].name, action->type) != 0)
    i++;
  /* Holds because mox_validate_register_action_types registers execute_edit for names from this
     very table. */
  g_assert (i < G_N_ELEMENTS (action_types));
  /* Failure is the starting value, so an edit that returns FALSE needs no code of its own.
     timeline_of may replace it with a more exact one. */
  gint ret = CRV_VALIDATE_EXECUTE_ACTION_ERROR;
  MOXTimeline *timeline = timeline_of (scenario, action, &ret);
  if (timeline == NULL)
    return ret;
  if (action_types[i].edit (scenario, action, timeline))
    ret = CRV_VALIDATE_EXECUTE_ACTION_OK;
  crv_object_unref (timeline);
  return ret;
}

gboolean
mox_validate_register_action_types (void)
{
  crv_validate_init ();
  /* The rows are static, so the names, tables and descriptions passed on stay valid for the life
     of the program. */
  for (guint i = 0; i < G_N_ELEMENTS (action_types); i++)
    crv_validate_register_action_type (action_types[i].name, NAMESPACE, execute_edit,
        action_types[i].parameters, action_types[i].description, CRV_VALIDATE_ACTION_TYPE_CONFIG);
  return TRUE;
}
