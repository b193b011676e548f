/* Library-internal helpers shared between the core's source files. */
#pragma once

#include "corvane/corvane.h"

G_BEGIN_DECLS

/* ---- text forms of values (crvvaluetext.c) -------------------------- */

/* Skips blanks, tabs, line breaks and backslash-newline continuations. */
void _crv_text_skip_space (const gchar **pos);
/* A structure name: a letter or "_", then letters, digits and "-_./:+". */
gchar *_crv_text_parse_name (const gchar **pos);
/* A field name: letters, digits, "-", "_", "." and "::". */
gchar *_crv_text_parse_field_name (const gchar **pos);
/* One value, with or without its "(type)", of the type hint when there is
 * no "(type)" (G_TYPE_INVALID: guessed). value must be unset. */
gboolean _crv_text_parse_value (const gchar **pos, GValue *value, GType hint);
/* "(type)text" as written for a field; a list or range carries the type of
 * its elements. */
void _crv_text_append_typed_value (GString *out, const GValue *value);
/* The text of crv_value_serialize; FALSE when the type has none. */
gboolean _crv_text_append_value (GString *out, const GValue *value);
/* Writes text as a double-quoted string with escapes. */
void _crv_text_append_quoted (GString *out, const gchar *text);

gboolean _crv_value_is_list_kind (const GValue *value);
const CrvValueTable *_crv_value_table_find (GType type);

/* ---- structures and caps -------------------------------------------- */

/* Reads "name[(features)], field=value, ..." up to and including a ";" or
 * up to the end; features only when wanted (else a "(" is an error). */
CrvStructure *_crv_structure_parse (const gchar **pos, CrvCapsFeatures **features);
void _crv_structure_append_fields (GString *out, const CrvStructure *structure);
gboolean _crv_caps_features_is_system_memory (const CrvCapsFeatures *features);
void _crv_caps_features_init (void);

/* ---- registry and features ---------------------------------------- */

void _crv_element_class_set_factory (GType type, CrvElementFactory *factory);
/* Names the feature, ties it to plugin and adds it to the registry. */
gboolean _crv_plugin_feature_register (CrvPlugin *plugin, CrvPluginFeature *feature, const gchar *name,
    guint rank);
CrvPlugin *_crv_plugin_load_module (CrvRegistry *registry, const gchar *filename, gboolean keep_failure,
    GError **error);
/* Class metadata helpers shared by element and device provider classes. */
CrvStructure *_crv_metadata_new (const gchar *longname, const gchar *classification,
    const gchar *description, const gchar *author, const CrvStructure *previous);
gchar **_crv_metadata_keys (const CrvStructure *metadata);
/* A subclass starts with a copy of its parent's metadata. */
CrvStructure *_crv_metadata_inherit (const CrvStructure *inherited);

/* ---- start-up (crvinit.c and the files it calls) -------------------- */

void _crv_debug_init (void);
void _crv_registry_init (void);
void _crv_registry_deinit (void);
void _crv_core_plugin_register (void);
void _crv_plugin_loader_scan (CrvRegistry *registry);
/* Folders (":"-separated) scanned before CRV_PLUGIN_PATH's from now on. */
void _crv_plugin_loader_add_folders (const gchar *list);
/* The tracers that CRV_TRACERS switches on: made and started at start-up,
 * dropped at the end. */
void _crv_tracers_init (void);
void _crv_tracers_deinit (void);

/* ---- pipelines (crvlivepipelines.c) --------------------------------- */

void _crv_live_pipelines_add (CrvPipeline *pipeline);

G_END_DECLS
