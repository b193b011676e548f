/* Start and end of the editing library, its option group and enum types. */
#include "mox-private.h"

#include <string.h>

/* Brings the editing library up and down, and holds the enum types and time texts the rest of it
   shares. mox_init starts the core, checks the needed elements, registers the library's own
   element and then its classes; the first failing step returns FALSE with the library still
   uninitialized, so a later call tries again. mox_deinit drops caches and option values, while
   registered types stay for the process. Of the two time functions, one reads back what the other
   writes, to the nanosecond. */
CRV_DEBUG_CATEGORY (mox_debug);

static gboolean initialized;
/* Filled by GLib when an option context parses the group made below. The option may be repeated;
   its values gather in this one NULL-terminated array. */
static gchar **sample_paths;

/* The plugin elements previews and clip media need. */
static const gchar *const needed_factories[] = {
  "autoaudiosink", "autovideosink", "fakeaudiosink", "fakevideosink", "typefind",
};

static gboolean
have_needed_factories (void)
{
  for (guint i = 0; i < G_N_ELEMENTS (needed_factories); i++) {
    CrvElementFactory *factory = crv_element_factory_find (needed_factories[i]);
    if (factory == NULL) {
      CRV_ERROR ("the editing library needs the element %s", needed_factories[i]);
      return FALSE;
    }
    crv_object_unref (factory);
  }
  return TRUE;
}

static gboolean
plugin_init (CrvPlugin *plugin)
{
  return crv_element_register (plugin, MOX_COMPOSITION_FACTORY, CRV_RANK_NONE, MOX_TYPE_COMPOSITION);
}

/* The registry keeps the plugin for the process, past mox_deinit. */
static gboolean
register_elements (void)
{
  /* The outcome is kept beside the guard: mox_init after a mox_deinit gets the same answer without
     registering the plugin twice, and a failed registration stays failed. */
  static gsize done;
  static gboolean registered;
  if (g_once_init_enter (&done)) {
    registered = crv_plugin_register_static (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "mox",
        "Elements of the editing library", plugin_init, "1.29.2", "LGPL", "corvane", "Corvane editing library",
        "Unknown package origin");
    g_once_init_leave (&done, 1);
  }
  return registered;
}

gboolean
mox_init (void)
{
  if (initialized)
    return TRUE;
  if (!crv_init_check (NULL, NULL, NULL) || !have_needed_factories () || !register_elements ())
    return FALSE;
  CRV_DEBUG_CATEGORY_INIT (mox_debug, "mox", 0, "editing library");
  /* GObject registers a class when its type is first asked for. Forcing that here lets lookups by
     type name find these classes before other code has used them. */
  g_type_ensure (MOX_TYPE_TIMELINE);
  g_type_ensure (MOX_TYPE_URI_CLIP);
  g_type_ensure (MOX_TYPE_TEST_CLIP);
  g_type_ensure (MOX_TYPE_AUDIO_TRACK);
  g_type_ensure (MOX_TYPE_VIDEO_TRACK);
  g_type_ensure (MOX_TYPE_PROJECT);
  g_type_ensure (MOX_TYPE_PIPELINE);
  initialized = TRUE;
  return TRUE;
}

gboolean
mox_init_check (int *argc, char ***argv, GError **error)
{
  /* The core sees the command line here first; mox_init then repeats the core init with NULLs.
     Only this step is given error, so a FALSE from mox_init leaves it untouched. */
  if (!crv_init_check (argc, argv, error))
    return FALSE;
  return mox_init ();
}

gboolean
mox_is_initialized (void)
{
  return initialized;
}

void
mox_deinit (void)
{
  if (!initialized)
    return;
  _mox_asset_cache_clear ();
  _mox_uri_clip_asset_forget_embedded ();
  g_clear_pointer (&sample_paths, g_strfreev);
  initialized = FALSE;
}

GOptionGroup *
mox_init_get_option_group (void)
{
  static const GOptionEntry entries[] = {
    { "mox-sample-paths", 0, 0, G_OPTION_ARG_STRING_ARRAY, &sample_paths,
      "Folders where clip media that moved may be found", "PATHS" },
    { NULL }
  };
  GOptionGroup *group = g_option_group_new ("mox", "MOX Options", "Show MOX Options", NULL, NULL);
  g_option_group_add_entries (group, entries);
  return group;
}

GType
mox_track_type_get_type (void)
{
  static gsize type;
  static const GFlagsValue values[] = {
    { MOX_TRACK_TYPE_UNKNOWN, "MOX_TRACK_TYPE_UNKNOWN", "unknown" },
    { MOX_TRACK_TYPE_AUDIO, "MOX_TRACK_TYPE_AUDIO", "audio" },
    { MOX_TRACK_TYPE_VIDEO, "MOX_TRACK_TYPE_VIDEO", "video" },
    { MOX_TRACK_TYPE_TEXT, "MOX_TRACK_TYPE_TEXT", "text" },
    { MOX_TRACK_TYPE_CUSTOM, "MOX_TRACK_TYPE_CUSTOM", "custom" },
    { 0, NULL, NULL }
  };
  if (g_once_init_enter (&type))
    g_once_init_leave (&type, g_flags_register_static ("MOXTrackType", values));
  return type;
}

const gchar *
mox_track_type_name (MOXTrackType type)
{
  GFlagsClass *klass = g_type_class_ref (MOX_TYPE_TRACK_TYPE);
  /* This lookup returns the first entry whose bits are all contained in type, so audio and video
     combined would pass for one of the two. The equality check turns such a mix into "unknown".
     The nick is a literal in the static table and outlives the class reference. */
  GFlagsValue *value = g_flags_get_first_value (klass, type);
  const gchar *name = value && value->value == (guint) type ? value->value_nick : "unknown";
  g_type_class_unref (klass);
  return name;
}

GType
mox_video_standard_transition_type_get_type (void)
{
  static gsize type;
  static const GEnumValue values[] = {
    { MOX_VIDEO_STANDARD_TRANSITION_TYPE_NONE, "MOX_VIDEO_STANDARD_TRANSITION_TYPE_NONE", "none" },
    { MOX_VIDEO_STANDARD_TRANSITION_TYPE_BAR_WIPE_LR, "MOX_VIDEO_STANDARD_TRANSITION_TYPE_BAR_WIPE_LR", "bar-wipe-lr" },
    { MOX_VIDEO_STANDARD_TRANSITION_TYPE_BAR_WIPE_TB, "MOX_VIDEO_STANDARD_TRANSITION_TYPE_BAR_WIPE_TB", "bar-wipe-tb" },
    { MOX_VIDEO_STANDARD_TRANSITION_TYPE_BOX_WIPE_TL, "MOX_VIDEO_STANDARD_TRANSITION_TYPE_BOX_WIPE_TL", "box-wipe-tl" },
    { MOX_VIDEO_STANDARD_TRANSITION_TYPE_BOX_WIPE_TR, "MOX_VIDEO_STANDARD_TRANSITION_TYPE_BOX_WIPE_TR", "box-wipe-tr" },
    { MOX_VIDEO_STANDARD_TRANSITION_TYPE_BOX_WIPE_BR, "MOX_VIDEO_STANDARD_TRANSITION_TYPE_BOX_WIPE_BR", "box-wipe-br" },
    { MOX_VIDEO_STANDARD_TRANSITION_TYPE_BOX_WIPE_BL, "MOX_VIDEO_STANDARD_TRANSITION_TYPE_BOX_WIPE_BL", "box-wipe-bl" },
    { MOX_VIDEO_STANDARD_TRANSITION_TYPE_FOUR_BOX_WIPE_CI, "MOX_VIDEO_STANDARD_TRANSITION_TYPE_FOUR_BOX_WIPE_CI", "four-box-wipe-ci" },
    { MOX_VIDEO_STANDARD_TRANSITION_TYPE_BARNDOOR_V, "MOX_VIDEO_STANDARD_TRANSITION_TYPE_BARNDOOR_V", "barndoor-v" },
    { MOX_VIDEO_STANDARD_TRANSITION_TYPE_BARNDOOR_H, "MOX_VIDEO_STANDARD_TRANSITION_TYPE_BARNDOOR_H", "barndoor-h" },
    { MOX_VIDEO_STANDARD_TRANSITION_TYPE_IRIS_RECT, "MOX_VIDEO_STANDARD_TRANSITION_TYPE_IRIS_RECT", "iris-rect" },
    { MOX_VIDEO_STANDARD_TRANSITION_TYPE_CLOCK_CW12, "MOX_VIDEO_STANDARD_TRANSITION_TYPE_CLOCK_CW12", "clock-cw12" },
    { MOX_VIDEO_STANDARD_TRANSITION_TYPE_CROSSFADE, "MOX_VIDEO_STANDARD_TRANSITION_TYPE_CROSSFADE", "crossfade" },
    { MOX_VIDEO_STANDARD_TRANSITION_TYPE_FADE_IN, "MOX_VIDEO_STANDARD_TRANSITION_TYPE_FADE_IN", "fade-in" },
    { 0, NULL, NULL }
  };
  if (g_once_init_enter (&type))
    g_once_init_leave (&type, g_enum_register_static ("MOXVideoStandardTransitionType", values));
  return type;
}

GType
mox_pipeline_flags_get_type (void)
{
  static gsize type;
  static const GFlagsValue values[] = {
    { MOX_PIPELINE_MODE_PREVIEW_AUDIO, "MOX_PIPELINE_MODE_PREVIEW_AUDIO", "audio_preview" },
    { MOX_PIPELINE_MODE_PREVIEW_VIDEO, "MOX_PIPELINE_MODE_PREVIEW_VIDEO", "video_preview" },
    { MOX_PIPELINE_MODE_RENDER, "MOX_PIPELINE_MODE_RENDER", "render" },
    { MOX_PIPELINE_MODE_SMART_RENDER, "MOX_PIPELINE_MODE_SMART_RENDER", "smart_render" },
    { 0, NULL, NULL }
  };
  if (g_once_init_enter (&type))
    g_once_init_leave (&type, g_flags_register_static ("MOXPipelineFlags", values));
  return type;
}

gboolean
_mox_parse_time (const gchar *text, CrvClockTime *time)
{
  /* Takes plain seconds, as "2.5", or hours:minutes:seconds with an optional fraction; a colon
     decides which. The result is written only on success, and leftover characters make the whole
     text invalid. */
  if (text == NULL || *text == '\0')
    return FALSE;
  gchar *end = NULL;
  if (strchr (text, ':') == NULL) {
    gdouble seconds = g_ascii_strtod (text, &end);
    /* The negated comparison also refuses NaN, for which >= is false. The cap keeps the result at
       1e18 ns or less, inside 64 bits. */
    if (*end != '\0' || !(seconds >= 0) || seconds > 1e9)
      return FALSE;
    *time = (CrvClockTime) (seconds * 1e9 + 0.5);
    return TRUE;
  }
  guint64 hours = g_ascii_strtoull (text, &end, 10);
  if (end == text || *end != ':')
    return FALSE;
  const gchar *p = end + 1;
  guint64 minutes = g_ascii_strtoull (p, &end, 10);
  if (end == p || *end != ':' || minutes > 59)
    return FALSE;
  p = end + 1;
  guint64 seconds = g_ascii_strtoull (p, &end, 10);
  if (end == p || seconds > 59)
    return FALSE;
  guint64 nanos = 0;
  if (*end == '.') {
    guint digits = 0;
    /* Digits after the ninth are skipped but still counted, so they are cut off, not rounded, and
       the padding loop has nothing to add. For ".5" the one digit gives 5, and eight factors of
       ten make it 500000000. */
    for (p = end + 1; g_ascii_isdigit (*p); p++, digits++)
      if (digits < 9)
        nanos = nanos * 10 + (guint64) (*p - '0');
    if (digits == 0)
      return FALSE;
    for (; digits < 9; digits++)
      nanos *= 10;
    end = (gchar *) p;
  }
  /* A number too big for 64 bits is read as the largest one, which this limit refuses. A million
     hours are 3.6e18 ns, so the sum below cannot overflow. */
  if (*end != '\0' || hours > 1000000)
    return FALSE;
  *time = ((hours * 60 + minutes) * 60 + seconds) * CRV_SECOND + nanos;
  return TRUE;
}

gchar *
_mox_time_to_string (CrvClockTime time)
{
  /* For example, 2500000000 ns gives "0:00:02.500000000". The caller frees the string. */
  return g_strdup_printf ("%u:%02u:%02u.%09u", (guint) (time / (CRV_SECOND * 3600)),
      (guint) ((time / (CRV_SECOND * 60)) % 60), (guint) ((time / CRV_SECOND) % 60),
      (guint) (time % CRV_SECOND));
}
