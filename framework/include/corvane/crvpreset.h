/* CrvPreset: named sets of property values of an element. The default
 * implementation keeps them in key files "<TypeName>.prs", read from the
 * folders of CRV_PRESET_PATH and the user's data folder (where saves go). */
#pragma once

#include <corvane/crvtypes.h>

G_BEGIN_DECLS

#define CRV_TYPE_PRESET (crv_preset_get_type ())
#define CRV_PRESET(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_PRESET, CrvPreset))
#define CRV_IS_PRESET(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_PRESET))
#define CRV_PRESET_GET_INTERFACE(obj) (G_TYPE_INSTANCE_GET_INTERFACE ((obj), CRV_TYPE_PRESET, CrvPresetInterface))

typedef struct _CrvPreset CrvPreset;
typedef struct _CrvPresetInterface CrvPresetInterface;

struct _CrvPresetInterface {
  GTypeInterface parent;
  gchar **(*get_preset_names) (CrvPreset *preset);
  gchar **(*get_property_names) (CrvPreset *preset);
  gboolean (*load_preset) (CrvPreset *preset, const gchar *name);
  gboolean (*save_preset) (CrvPreset *preset, const gchar *name);
  gboolean (*rename_preset) (CrvPreset *preset, const gchar *old_name, const gchar *new_name);
  gboolean (*delete_preset) (CrvPreset *preset, const gchar *name);
  gboolean (*set_meta) (CrvPreset *preset, const gchar *name, const gchar *tag, const gchar *value);
  gboolean (*get_meta) (CrvPreset *preset, const gchar *name, const gchar *tag, gchar **value);
  gpointer _crv_reserved[4];
};

GType crv_preset_get_type (void);

/* Sorted names, a new vector; NULL when there is none. */
gchar **crv_preset_get_preset_names (CrvPreset *preset);
gchar **crv_preset_get_property_names (CrvPreset *preset);
gboolean crv_preset_load_preset (CrvPreset *preset, const gchar *name);
gboolean crv_preset_save_preset (CrvPreset *preset, const gchar *name);
gboolean crv_preset_rename_preset (CrvPreset *preset, const gchar *old_name, const gchar *new_name);
gboolean crv_preset_delete_preset (CrvPreset *preset, const gchar *name);
gboolean crv_preset_set_meta (CrvPreset *preset, const gchar *name, const gchar *tag, const gchar *value);
/* *value is a new text, or NULL when the preset or tag is absent. */
gboolean crv_preset_get_meta (CrvPreset *preset, const gchar *name, const gchar *tag, gchar **value);

G_END_DECLS
