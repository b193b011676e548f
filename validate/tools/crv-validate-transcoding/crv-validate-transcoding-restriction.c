/* The "set-restriction" action: changes the restriction caps of the
 * profiles of the transcoding while it runs. */
#include "crv-validate-transcoding.h"

#include <corvane/pbutils/pbutils.h>
#include <string.h>

/* The profile type the caps text hints at: raw audio or raw video as its
 * last and only leading media type. */
static GType
type_of_caps_text (const gchar *text)
{
  const gchar *audio = g_strrstr (text, "audio/x-raw");
  if (audio == text)
    return CRV_TYPE_ENCODING_AUDIO_PROFILE;
  const gchar *video = g_strrstr (text, "video/x-raw");
  if (video == text)
    return CRV_TYPE_ENCODING_VIDEO_PROFILE;
  crv_validate_abort ("No information on what profiles to apply action, you should set either profile_name or "
      "profile_type_name and the caps %s give us no hint", text);
  return G_TYPE_NONE;
}

/* Finds the pipeline's encoding profile, works out which child profiles are meant, and sets the
   caps on each match. The children are chosen by the given "profile-type", else by "profile-name",
   else by the type that the caps text suggests. */
static gint
set_restriction (CrvValidateScenario *scenario, CrvValidateAction *action)
{
  CrvElement *pipeline = crv_validate_scenario_get_pipeline (scenario);
  if (pipeline == NULL) {
    crv_validate_report (CRV_VALIDATE_REPORTER (scenario), CRV_VALIDATE_ISSUE_SCENARIO_EXECUTION_ERROR,
        "Can't execute a '%s' action after the pipeline has been destroyed.", action->type);
    return CRV_VALIDATE_EXECUTE_ACTION_ERROR_REPORTED;
  }
  CrvEncodingProfile *profile = NULL;
  /* Not every pipeline has this property, and g_object_get() would warn about an unknown one. When
     it exists, the call returns a reference of our own, which each later exit has to drop. */
  if (g_object_class_find_property (G_OBJECT_GET_CLASS (pipeline), "profile"))
    g_object_get (pipeline, "profile", &profile, NULL);
  crv_object_unref (pipeline);

  const gchar *caps_text = crv_structure_get_string (action->structure, "restriction-caps");
  const gchar *type_name = crv_structure_get_string (action->structure, "profile-type");
  const gchar *profile_name = crv_structure_get_string (action->structure, "profile-name");
  /* G_TYPE_NONE stands for "match by name" from here on. It remains only when a profile name was
     given without a type. */
  GType type = G_TYPE_NONE;
  if (type_name) {
    type = g_type_from_name (type_name);
    if (type == G_TYPE_NONE) {
      g_clear_object (&profile);
      crv_validate_abort ("Profile name %s not known", profile_name);
      return CRV_VALIDATE_EXECUTE_ACTION_ERROR;
    }
    /* The restrictions go to the children of the container, so the container type itself is
       refused as a target. */
    if (type == CRV_TYPE_ENCODING_CONTAINER_PROFILE) {
      g_clear_object (&profile);
      crv_validate_abort ("Can not set restrictions on container profiles");
      return CRV_VALIDATE_EXECUTE_ACTION_ERROR;
    }
  } else if (profile_name == NULL) {
    type = type_of_caps_text (caps_text);
  }
  /* The text is parsed before any child is touched, so unreadable caps leave the whole profile as
     it was. */
  CrvCaps *caps = crv_caps_from_string (caps_text);
  if (caps == NULL) {
    g_clear_object (&profile);
    crv_validate_abort ("Could not parse caps: %s", caps_text);
    return CRV_VALIDATE_EXECUTE_ACTION_ERROR;
  }
  if (profile && CRV_IS_ENCODING_CONTAINER_PROFILE (profile)) {
    gboolean found = FALSE;
    const GList *l = crv_encoding_container_profile_get_profiles (CRV_ENCODING_CONTAINER_PROFILE (profile));
    /* The loop does not stop at the first match, so two audio children would both be changed. With
       an Ogg profile holding one Theora and one Vorbis child, "video/x-raw,width=640" and no other
       field changes only the Theora child. */
    for (; l; l = l->next) {
      CrvEncodingProfile *child = l->data;
      /* A type wins over a name when both are given. The comparison is exact, so a subclass of the
         wanted type would not match. */
      gboolean match = type != G_TYPE_NONE ? G_OBJECT_TYPE (child) == type
                                           : g_strcmp0 (crv_encoding_profile_get_name (child), profile_name) == 0;
      if (match) {
        /* Each child is given its own copy, which leaves the original to be released once at the
           end, however many children matched. */
        crv_encoding_profile_set_restriction (child, crv_caps_copy (caps));
        found = TRUE;
      }
    }
    if (!found) {
      crv_caps_unref (caps);
      g_object_unref (profile);
      crv_validate_abort ("Could not find profile for %s%s", type_name ? type_name : "",
          profile_name ? profile_name : "");
      return CRV_VALIDATE_EXECUTE_ACTION_ERROR;
    }
  }
  if (type != G_TYPE_NONE)
    crv_validate_printf (action, "setting caps to %s on profiles of type %s\n", caps_text, g_type_name (type));
  else
    crv_validate_printf (action, "setting caps to %s on profile %s\n", caps_text, profile_name);
  crv_caps_unref (caps);
  g_clear_object (&profile);
  return CRV_VALIDATE_EXECUTE_ACTION_OK;
}

/* The entry with a NULL name ends the table. */
static const CrvValidateActionParameter set_restriction_parameters[] = {
  { "restriction-caps",
    "The restriction caps to set on the encodebin encoding profile.\nSee crv_encoding_profile_set_restriction()",
    TRUE, "CrvCaps serialized as a string", NULL, NULL, { NULL } },
  { NULL, NULL, FALSE, NULL, NULL, NULL, { NULL } }
};

/* Needs crv_validate_init() to have run. It has to come before the action types are printed or a
   scenario is executed, or "set-restriction" would be unknown there. */
void
register_set_restriction (void)
{
  crv_validate_register_action_type ("set-restriction", "validate-transcoding", set_restriction,
      set_restriction_parameters, "Change the restriction caps on the fly", CRV_VALIDATE_ACTION_TYPE_NONE);
}
