/* CrvPreset and its default implementation on key files: each group is a
 * preset, its keys the property values in their text form, and keys
 * beginning with "_meta/" the meta data. */
#include "crv-private.h"

#include <stdlib.h>
#include <string.h>

/* Gives objects named presets by storing their property values in one key file per type. The
   public functions check their arguments and call through the interface table, which starts out
   filled with the defaults here, so an implementing class can replace single operations. The
   defaults work on a merged key file that is read on first use and kept on the type, and those
   that change it write it to the user's file at once. Property names come from the public call, so
   a class that replaces that operation also decides what loading and saving cover. */
#define META_PREFIX "_meta/"

G_DEFINE_INTERFACE (CrvPreset, crv_preset, G_TYPE_OBJECT)

static GQuark presets_quark;

/* Presets of a type, read once: the folders of CRV_PRESET_PATH in order,
 * then the user's folder, later files overriding earlier groups. */
static GKeyFile *
presets_of (CrvPreset *preset)
{
  /* The cache belongs to the exact type of the instance, so its instances share one key file and a
     subclass has its own. Callers borrow the result and must not unref it. */
  GType type = G_OBJECT_TYPE (preset);
  GKeyFile *presets = g_type_get_qdata (type, presets_quark);
  if (presets)
    return presets;
  presets = g_key_file_new ();
  gchar *file_name = g_strconcat (g_type_name (type), ".prs", NULL);
  const gchar *path = g_getenv ("CRV_PRESET_PATH");
  gchar **folders = g_strsplit (path ? path : "", G_SEARCHPATH_SEPARATOR_S, -1);
  GPtrArray *files = g_ptr_array_new_with_free_func (g_free);
  /* On Unix "/a:/b" gives the type's file in /a, then in /b; empty parts are skipped. */
  for (gchar **f = folders; *f; f++)
    if (**f)
      g_ptr_array_add (files, g_build_filename (*f, file_name, NULL));
  g_ptr_array_add (files, g_build_filename (g_get_user_data_dir (), "corvane-1.0", "presets", file_name, NULL));
  for (guint i = 0; i < files->len; i++) {
    GKeyFile *one = g_key_file_new ();
    /* A file that is missing or cannot be parsed is passed over, so the remaining folders still
       count. */
    if (g_key_file_load_from_file (one, g_ptr_array_index (files, i), G_KEY_FILE_NONE, NULL)) {
      gchar **groups = g_key_file_get_groups (one, NULL);
      for (gchar **g = groups; *g; g++) {
        /* Dropping the earlier group first makes a later file replace the whole preset. If an
           earlier "Loud" has gain and mix and a later one only gain, the result has no mix. */
        g_key_file_remove_group (presets, *g, NULL);
        gchar **keys = g_key_file_get_keys (one, *g, NULL, NULL);
        for (gchar **k = keys; k && *k; k++) {
          /* Copying the raw text keeps escapes as they are; reading it as a string and writing it
             raw would lose them. */
          gchar *value = g_key_file_get_value (one, *g, *k, NULL);
          g_key_file_set_value (presets, *g, *k, value);
          g_free (value);
        }
        g_strfreev (keys);
      }
      g_strfreev (groups);
    }
    g_key_file_unref (one);
  }
  g_ptr_array_unref (files);
  g_strfreev (folders);
  g_free (file_name);
  g_type_set_qdata (type, presets_quark, presets);
  return presets;
}

/* Writes the merged key file, so groups that came from CRV_PRESET_PATH folders land in the user's
   file too. The change is already in memory when this runs, and FALSE means only that the write
   failed. */
static gboolean
save_user_presets (CrvPreset *preset)
{
  gchar *folder = g_build_filename (g_get_user_data_dir (), "corvane-1.0", "presets", NULL);
  g_mkdir_with_parents (folder, 0755);
  gchar *file_name = g_strconcat (G_OBJECT_TYPE_NAME (preset), ".prs", NULL);
  gchar *path = g_build_filename (folder, file_name, NULL);
  gboolean saved = g_key_file_save_to_file (presets_of (preset), path, NULL);
  g_free (path);
  g_free (file_name);
  g_free (folder);
  return saved;
}

static gint
compare_names (gconstpointer a, gconstpointer b)
{
  /* Both sort functions pass pointers to the array elements, hence the extra dereference. */
  return g_strcmp0 (*(gchar *const *) a, *(gchar *const *) b);
}

static gchar **
default_get_preset_names (CrvPreset *preset)
{
  gsize n = 0;
  gchar **groups = g_key_file_get_groups (presets_of (preset), &n);
  /* No presets is reported as NULL, not as an empty vector. */
  if (n == 0) {
    g_strfreev (groups);
    return NULL;
  }
  qsort (groups, n, sizeof (gchar *), compare_names);
  return groups;
}

static gchar **
default_get_property_names (CrvPreset *preset)
{
  guint n = 0;
  GParamSpec **specs = g_object_class_list_properties (G_OBJECT_GET_CLASS (preset), &n);
  GPtrArray *names = g_ptr_array_new ();
  for (guint i = 0; i < n; i++) {
    /* Only properties that can be read back and set again after construction qualify; those
       declared by CrvObject or GObject itself, such as the object's name, are left out. */
    GParamFlags flags = specs[i]->flags;
    if ((flags & G_PARAM_READWRITE) == G_PARAM_READWRITE && !(flags & G_PARAM_CONSTRUCT_ONLY)
        && specs[i]->owner_type != CRV_TYPE_OBJECT && specs[i]->owner_type != G_TYPE_OBJECT)
      g_ptr_array_add (names, g_strdup (specs[i]->name));
  }
  /* Only the array is ours; the specs belong to the class. */
  g_free (specs);
  if (names->len == 0) {
    g_ptr_array_unref (names);
    return NULL;
  }
  g_ptr_array_sort (names, compare_names);
  /* The terminator goes in after the sort, since g_strcmp0 puts NULL first and would end the
     vector before its first name. */
  g_ptr_array_add (names, NULL);
  return (gchar **) g_ptr_array_free (names, FALSE);
}

static gboolean
default_load_preset (CrvPreset *preset, const gchar *name)
{
  GKeyFile *presets = presets_of (preset);
  if (!g_key_file_has_group (presets, name))
    return FALSE;
  gchar **properties = crv_preset_get_property_names (preset);
  for (gchar **p = properties; p && *p; p++) {
    gchar *text = g_key_file_get_value (presets, name, *p, NULL);
    /* A property the preset does not mention keeps its current value. */
    if (!text)
      continue;
    GParamSpec *spec = g_object_class_find_property (G_OBJECT_GET_CLASS (preset), *p);
    GValue value = G_VALUE_INIT;
    g_value_init (&value, spec->value_type);
    /* Text that does not convert to the property's type leaves that property alone, and the load
       goes on with the next one. */
    if (crv_value_deserialize (&value, text))
      g_object_set_property (G_OBJECT (preset), *p, &value);
    g_value_unset (&value);
    g_free (text);
  }
  g_strfreev (properties);
  return TRUE;
}

static gboolean
default_save_preset (CrvPreset *preset, const gchar *name)
{
  GKeyFile *presets = presets_of (preset);
  gchar **properties = crv_preset_get_property_names (preset);
  for (gchar **p = properties; p && *p; p++) {
    GParamSpec *spec = g_object_class_find_property (G_OBJECT_GET_CLASS (preset), *p);
    GValue value = G_VALUE_INIT;
    g_value_init (&value, spec->value_type);
    g_object_get_property (G_OBJECT (preset), *p, &value);
    gchar *text = crv_value_serialize (&value);
    /* Keys are set one by one in the existing group, so meta data survives saving over a preset. A
       value with no text form is not written. */
    if (text)
      g_key_file_set_value (presets, name, *p, text);
    g_free (text);
    g_value_unset (&value);
  }
  g_strfreev (properties);
  return save_user_presets (preset);
}

static gboolean
default_rename_preset (CrvPreset *preset, const gchar *old_name, const gchar *new_name)
{
  GKeyFile *presets = presets_of (preset);
  if (!g_key_file_has_group (presets, old_name))
    return FALSE;
  gchar **keys = g_key_file_get_keys (presets, old_name, NULL, NULL);
  for (gchar **k = keys; k && *k; k++) {
    gchar *value = g_key_file_get_value (presets, old_name, *k, NULL);
    /* Meta keys move along with the property values, as raw text so that their escapes are not
       applied twice. */
    g_key_file_set_value (presets, new_name, *k, value);
    g_free (value);
  }
  g_strfreev (keys);
  g_key_file_remove_group (presets, old_name, NULL);
  return save_user_presets (preset);
}

static gboolean
default_delete_preset (CrvPreset *preset, const gchar *name)
{
  /* An unknown name fails here, before anything is written to disk. */
  if (!g_key_file_remove_group (presets_of (preset), name, NULL))
    return FALSE;
  return save_user_presets (preset);
}

static gboolean
default_set_meta (CrvPreset *preset, const gchar *name, const gchar *tag, const gchar *value)
{
  GKeyFile *presets = presets_of (preset);
  /* Meta data can only be attached to an existing preset; without this test, setting a key would
     create the group. */
  if (!g_key_file_has_group (presets, name))
    return FALSE;
  gchar *key = g_strconcat (META_PREFIX, tag, NULL);
  /* The string call escapes characters such as line breaks, and default_get_meta undoes it by
     reading with the matching call. */
  if (value)
    g_key_file_set_string (presets, name, key, value);
  else
    g_key_file_remove_key (presets, name, key, NULL);
  g_free (key);
  return save_user_presets (preset);
}

static gboolean
default_get_meta (CrvPreset *preset, const gchar *name, const gchar *tag, gchar **value)
{
  /* The caller frees the text. An unknown preset or tag gives NULL in *value and FALSE. */
  gchar *key = g_strconcat (META_PREFIX, tag, NULL);
  *value = g_key_file_get_string (presets_of (preset), name, key, NULL);
  g_free (key);
  return *value != NULL;
}

static void
crv_preset_default_init (CrvPresetInterface *iface)
{
  /* The quark must exist before presets_of runs; this init is run before a class implementing the
     interface can have instances. */
  presets_quark = g_quark_from_static_string ("crv-presets");
  iface->get_preset_names = default_get_preset_names;
  iface->get_property_names = default_get_property_names;
  iface->load_preset = default_load_preset;
  iface->save_preset = default_save_preset;
  iface->rename_preset = default_rename_preset;
  iface->delete_preset = default_delete_preset;
  iface->set_meta = default_set_meta;
  iface->get_meta = default_get_meta;
}

gchar **
crv_preset_get_preset_names (CrvPreset *preset)
{
  g_return_val_if_fail (CRV_IS_PRESET (preset), NULL);
  return CRV_PRESET_GET_INTERFACE (preset)->get_preset_names (preset);
}

gchar **
crv_preset_get_property_names (CrvPreset *preset)
{
  g_return_val_if_fail (CRV_IS_PRESET (preset), NULL);
  return CRV_PRESET_GET_INTERFACE (preset)->get_property_names (preset);
}

gboolean
crv_preset_load_preset (CrvPreset *preset, const gchar *name)
{
  g_return_val_if_fail (CRV_IS_PRESET (preset) && name, FALSE);
  return CRV_PRESET_GET_INTERFACE (preset)->load_preset (preset, name);
}

gboolean
crv_preset_save_preset (CrvPreset *preset, const gchar *name)
{
  g_return_val_if_fail (CRV_IS_PRESET (preset) && name, FALSE);
  return CRV_PRESET_GET_INTERFACE (preset)->save_preset (preset, name);
}

gboolean
crv_preset_rename_preset (CrvPreset *preset, const gchar *old_name, const gchar *new_name)
{
  g_return_val_if_fail (CRV_IS_PRESET (preset) && old_name && new_name, FALSE);
  return CRV_PRESET_GET_INTERFACE (preset)->rename_preset (preset, old_name, new_name);
}

gboolean
crv_preset_delete_preset (CrvPreset *preset, const gchar *name)
{
  g_return_val_if_fail (CRV_IS_PRESET (preset) && name, FALSE);
  return CRV_PRESET_GET_INTERFACE (preset)->delete_preset (preset, name);
}

gboolean
crv_preset_set_meta (CrvPreset *preset, const gchar *name, const gchar *tag, const gchar *value)
{
  /* A NULL value is let through on purpose, as it asks for the tag to be removed. */
  g_return_val_if_fail (CRV_IS_PRESET (preset) && name && tag, FALSE);
  return CRV_PRESET_GET_INTERFACE (preset)->set_meta (preset, name, tag, value);
}

gboolean
crv_preset_get_meta (CrvPreset *preset, const gchar *name, const gchar *tag, gchar **value)
{
  g_return_val_if_fail (CRV_IS_PRESET (preset) && name && tag && value, FALSE);
  return CRV_PRESET_GET_INTERFACE (preset)->get_meta (preset, name, tag, value);
}
