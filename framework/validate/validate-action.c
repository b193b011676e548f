/* Actions: one line of a scenario bound to its action type. */
#include "validate-private.h"

/* A reference-counted action owns its structure and origin text, borrows its type from the
   registry and points weakly at its scenario, so the two do not keep each other alive. The
   playback time is read once, at creation. Creation also enters the action in a table of live
   ones, and the last unref takes it out before the memory goes. */
typedef struct {
  gint refcount;
  GWeakRef scenario;
  CrvValidateActionType *type;
  gchar *origin; /* the file (and line) it came from */
  CrvClockTime playback_time;
} ActionPrivate;

#define PRIV(action) ((ActionPrivate *) (action)->priv)

/* Live actions, so that a printer handed some object can tell one. */
static GMutex actions_lock;
/* Created with the first action; keys are bare addresses and hold no reference. */
static GHashTable *live_actions;

/* Compares only the address and never reads through it, so a pointer to something else may be
   passed. */
gboolean
_crv_validate_is_action (gconstpointer object)
{
  g_mutex_lock (&actions_lock);
  gboolean found = live_actions && g_hash_table_contains (live_actions, object);
  g_mutex_unlock (&actions_lock);
  return found;
}

G_DEFINE_BOXED_TYPE (CrvValidateAction, crv_validate_action, crv_validate_action_ref, crv_validate_action_unref)

CrvValidateAction *
_crv_validate_action_new (CrvValidateScenario *scenario, CrvValidateActionType *type, CrvStructure *structure,
    const gchar *origin)
{
  CrvValidateAction *action = g_new0 (CrvValidateAction, 1);
  ActionPrivate *priv = g_new0 (ActionPrivate, 1);
  action->priv = priv;
  priv->refcount = 1;
  g_weak_ref_init (&priv->scenario, scenario);
  priv->type = type;
  priv->origin = g_strdup (origin);
  /* Takes ownership of the structure; the last unref frees it. */
  action->structure = structure;
  action->type = _crv_validate_action_type_get_name (type);
  /* The name is borrowed from the structure, so it lasts only as long as that field does. */
  action->name = crv_structure_get_string (structure, "name");
  if (action->name == NULL)
    action->name = action->type;
  /* A missing or unreadable time gives CRV_CLOCK_TIME_NONE. */
  if (!crv_validate_utils_get_clocktime (structure, "playback-time", &priv->playback_time))
    priv->playback_time = CRV_CLOCK_TIME_NONE;
  g_mutex_lock (&actions_lock);
  if (live_actions == NULL)
    live_actions = g_hash_table_new (NULL, NULL);
  /* Entered last, when all the fields are filled in. */
  g_hash_table_add (live_actions, action);
  g_mutex_unlock (&actions_lock);
  return action;
}

CrvValidateAction *
crv_validate_action_ref (CrvValidateAction *action)
{
  g_atomic_int_inc (&PRIV (action)->refcount);
  return action;
}

/* Accepts NULL. */
void
crv_validate_action_unref (CrvValidateAction *action)
{
  if (action == NULL || !g_atomic_int_dec_and_test (&PRIV (action)->refcount))
    return;
  g_mutex_lock (&actions_lock);
  g_hash_table_remove (live_actions, action);
  g_mutex_unlock (&actions_lock);
  g_weak_ref_clear (&PRIV (action)->scenario);
  g_free (PRIV (action)->origin);
  g_free (action->priv);
  crv_structure_free (action->structure);
  g_free (action);
}

/* Returns a new reference for the caller to release, or NULL once the scenario is gone. */
CrvValidateScenario *
crv_validate_action_get_scenario (CrvValidateAction *action)
{
  return g_weak_ref_get (&PRIV (action)->scenario);
}

CrvValidateActionType *
_crv_validate_action_get_action_type (CrvValidateAction *action)
{
  return PRIV (action)->type;
}

const gchar *
_crv_validate_action_get_origin (CrvValidateAction *action)
{
  return PRIV (action)->origin;
}

CrvClockTime
_crv_validate_action_get_playback_time (CrvValidateAction *action)
{
  return PRIV (action)->playback_time;
}
