/* The registry of action types with their parameter tables, the check of
 * an action against its table and the listings. */
#include "validate-private.h"

#include <string.h>

/* Keeps named action types in one list behind a mutex; scenarios look a type up by name and get a
   pointer that the registry still owns. Registering copies the caller's table and strings, so
   these may be temporary. An action's structure is checked against the type's own table, while the
   parameters common to all actions serve only the printed help. The listings hold the lock for
   their whole output, so the list cannot change under them. */
struct _CrvValidateActionType {
  gchar *name;
  gchar *implementer_namespace;
  gchar *description;
  CrvValidateExecuteAction function;
  CrvValidateActionParameter *parameters; /* copies, NULL-name terminated */
  CrvValidateActionTypeFlags flags;
};

/* Every action takes these. */
static const CrvValidateActionParameter common_parameters[] = {
  { "playback-time", "The playback time at which the action is executed; without it the action runs once the "
    "one before it is done", FALSE, "double (seconds), string (H:MM:SS.fraction) or guint64 (nanoseconds)",
    NULL, "run after the previous action", { NULL } },
  { "name", "A name for the action in reports", FALSE, "string", NULL, "the action type's name", { NULL } },
  { NULL, NULL, FALSE, NULL, NULL, NULL, { NULL } }
};

/* Guards the list and what registering or clearing does to its entries. */
static GMutex types_lock;
static GList *types; /* in registration order */

static void
action_type_free (CrvValidateActionType *type)
{
  /* The fields are const for those who read the table, but here they are copies from
     copy_parameters, so the casts that free them are right. */
  for (CrvValidateActionParameter *p = type->parameters; p && p->name; p++) {
    g_free ((gchar *) p->name);
    g_free ((gchar *) p->description);
    g_free ((gchar *) p->types);
    g_free ((gchar *) p->possible_variables);
    g_free ((gchar *) p->def);
  }
  g_free (type->parameters);
  g_free (type->name);
  g_free (type->implementer_namespace);
  g_free (type->description);
  g_free (type);
}

/* Takes NULL for a type without parameters and then returns just the terminator, so the loops over
   a registered type's table need no check for NULL. */
static CrvValidateActionParameter *
copy_parameters (const CrvValidateActionParameter *parameters)
{
  guint n = 0;
  while (parameters && parameters[n].name)
    n++;
  /* The extra entry stays zeroed and its NULL name ends the table. */
  CrvValidateActionParameter *copy = g_new0 (CrvValidateActionParameter, n + 1);
  for (guint i = 0; i < n; i++) {
    copy[i].name = g_strdup (parameters[i].name);
    copy[i].description = g_strdup (parameters[i].description);
    copy[i].mandatory = parameters[i].mandatory;
    copy[i].types = g_strdup (parameters[i].types);
    copy[i].possible_variables = g_strdup (parameters[i].possible_variables);
    copy[i].def = g_strdup (parameters[i].def);
  }
  return copy;
}

/* The caller must hold types_lock. Names are unique in the list because registering replaces an
   entry of the same name, so the first match is the only one. */
static CrvValidateActionType *
find_locked (const gchar *name)
{
  for (GList *l = types; l; l = l->next)
    if (g_strcmp0 (((CrvValidateActionType *) l->data)->name, name) == 0)
      return l->data;
  return NULL;
}

/* Returns the entry in the registry, which is not freed by the caller. For a known name that is
   the old address with the new contents. */
CrvValidateActionType *
crv_validate_register_action_type (const gchar *type_name, const gchar *implementer_namespace,
    CrvValidateExecuteAction function, const CrvValidateActionParameter *parameters, const gchar *description,
    CrvValidateActionTypeFlags flags)
{
  g_return_val_if_fail (type_name != NULL && function != NULL, NULL);
  CrvValidateActionType *type = g_new0 (CrvValidateActionType, 1);
  type->name = g_strdup (type_name);
  /* Missing texts become empty strings, so the listings can print and split them without a check. */
  type->implementer_namespace = g_strdup (implementer_namespace ? implementer_namespace : "");
  type->description = g_strdup (description ? description : "");
  type->function = function;
  /* The whole entry is built before locking, which keeps the copying out of the locked part. */
  type->parameters = copy_parameters (parameters);
  type->flags = flags;
  g_mutex_lock (&types_lock);
  /* A type registered again takes the old one's place (and address, which
   * the actions already made keep). */
  CrvValidateActionType *known = find_locked (type_name);
  if (known) {
    /* Swapping the contents leaves the list untouched and moves the old strings into the new
       allocation, which is then freed with them. */
    CrvValidateActionType old = *known;
    *known = *type;
    *type = old;
    action_type_free (type);
    type = known;
  } else {
    types = g_list_append (types, type);
  }
  g_mutex_unlock (&types_lock);
  return type;
}

/* Gives NULL for an unknown name. The pointer is borrowed and stays valid until the registry is
   cleared. */
CrvValidateActionType *
crv_validate_get_action_type (const gchar *type_name)
{
  g_mutex_lock (&types_lock);
  CrvValidateActionType *type = find_locked (type_name);
  g_mutex_unlock (&types_lock);
  return type;
}

/* Ends the life of all types at once: pointers obtained earlier must not be used afterwards. The
   list is set to NULL, so types can be registered again. */
void
_crv_validate_clear_action_types (void)
{
  g_mutex_lock (&types_lock);
  g_list_free_full (types, (GDestroyNotify) action_type_free);
  types = NULL;
  g_mutex_unlock (&types_lock);
}

const gchar *
_crv_validate_action_type_get_name (CrvValidateActionType *type)
{
  return type->name;
}

CrvValidateExecuteAction
_crv_validate_action_type_get_function (CrvValidateActionType *type)
{
  return type->function;
}

gboolean
_crv_validate_action_type_is_config (CrvValidateActionType *type)
{
  return (type->flags & CRV_VALIDATE_ACTION_TYPE_CONFIG) != 0;
}

/* Stops at the first mandatory parameter that is missing and names it in the error. Fields that
   the table does not know are accepted, and of the values only playback-time is looked at. */
gboolean
_crv_validate_action_type_check (CrvValidateActionType *type, const CrvStructure *structure, GError **error)
{
  for (CrvValidateActionParameter *p = type->parameters; p->name; p++) {
    if (p->mandatory && !crv_structure_has_field (structure, p->name)) {
      g_set_error (error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT,
          "action \"%s\" lacks its mandatory parameter \"%s\"", type->name, p->name);
      return FALSE;
    }
  }
  /* Leaving it out is allowed; only a value that cannot be read as a time is refused. */
  if (crv_structure_has_field (structure, "playback-time")) {
    CrvClockTime time;
    if (!crv_validate_utils_get_clocktime (structure, "playback-time", &time)) {
      g_set_error (error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT,
          "action \"%s\" has a playback-time that is no time", type->name);
      return FALSE;
    }
  }
  return TRUE;
}

/* Each optional part is printed only when the table gives it, so a sparse entry takes a single
   line. */
static void
print_parameter (const CrvValidateActionParameter *p)
{
  g_print ("    %s%s: %s\n", p->name, p->mandatory ? " (mandatory)" : "", p->description ? p->description : "");
  if (p->types)
    g_print ("      Possible types: %s\n", p->types);
  if (p->possible_variables)
    g_print ("      Possible variables: %s\n", p->possible_variables);
  if (p->def)
    g_print ("      Default: %s\n", p->def);
}

/* Called with types_lock held. */
static void
print_full (CrvValidateActionType *type)
{
  g_print ("Action type: %s\n", type->name);
  g_print ("  Implementer namespace: %s\n", type->implementer_namespace);
  g_print ("  Is config action (run as the scenario starts): %s\n",
      (type->flags & CRV_VALIDATE_ACTION_TYPE_CONFIG) ? "yes" : "no");
  /* Works on a copy because g_strchomp cuts in place. Without the cut, "a\nb\n" would split into
     three lines, the last one empty. */
  gchar *description = g_strchomp (g_strdup (type->description));
  gchar **lines = g_strsplit (description, "\n", -1);
  g_print ("  Description:\n");
  for (guint i = 0; lines[i]; i++)
    g_print ("    %s\n", lines[i]);
  g_strfreev (lines);
  g_free (description);
  g_print ("  Parameters:\n");
  for (const CrvValidateActionParameter *p = type->parameters; p->name; p++)
    print_parameter (p);
  /* The common parameters follow the type's own ones, so the help shows everything an action can
     be given. */
  for (const CrvValidateActionParameter *p = common_parameters; p->name; p++)
    print_parameter (p);
  g_print ("\n");
}

/* With no names given, prints one line per type; otherwise prints each wanted type in full.
   Returns FALSE if some name was unknown. */
gboolean
crv_validate_print_action_types (const gchar **wanted_types, gint num_wanted_types)
{
  gboolean all_found = TRUE;
  g_mutex_lock (&types_lock);
  if (num_wanted_types <= 0) {
    for (GList *l = types; l; l = l->next) {
      CrvValidateActionType *type = l->data;
      gchar *first_line = g_strdup (type->description);
      /* Only the first line of the description fits the short form; the copy is cut there so that
         the registered text stays whole. */
      gchar *end = strchr (first_line, '\n');
      if (end)
        *end = '\0';
      g_print ("%s (%s): %s\n", type->name, type->implementer_namespace, first_line);
      g_free (first_line);
    }
  }
  /* Does nothing after the short form, as the count is then zero or negative. An unknown name is
     reported and the loop goes on, so the remaining types are still printed. */
  for (gint i = 0; i < num_wanted_types; i++) {
    if (g_strcmp0 (wanted_types[i], "all") == 0) {
      for (GList *l = types; l; l = l->next)
        print_full (l->data);
      continue;
    }
    /* crv_validate_get_action_type would lock again, and a GMutex cannot be taken twice by one
       thread. */
    CrvValidateActionType *type = find_locked (wanted_types[i]);
    if (type == NULL) {
      g_printerr ("No action type named \"%s\"\n", wanted_types[i]);
      all_found = FALSE;
      continue;
    }
    print_full (type);
  }
  g_mutex_unlock (&types_lock);
  return all_found;
}
