/* mox-launch-1.0: the application object and what its parts share. */
#pragma once

#include <gio/gio.h>
#include <mox/mox.h>

G_BEGIN_DECLS

typedef struct {
  gboolean mute;
  gboolean disable_mixing;
  gchar *save_path;
  gchar *save_only_path;
  gchar *load_path;
  MOXTrackType track_types;
  gboolean needs_set_state;
  gboolean smart_rendering;
  gchar *scenario;
  gchar *testfile;
  gchar *format;
  gchar *outputuri;
  gchar *encoding_profile;
  gchar *profile_from;
  gchar *container_profile;
  gchar *videosink;
  gchar *audiosink;
  gboolean list_transitions;
  gboolean inspect_action_types;
  gchar *timeline_description;
  gchar *video_track_caps;
  gchar *audio_track_caps;
  gboolean embed_nesteds;
  gboolean enable_validate;
  gboolean ignore_eos;
  gboolean interactive;
  gboolean forward_tags;
} ParsedOptions;

typedef struct {
  MOXTimeline *timeline;
  MOXPipeline *pipeline;
  gint exit_code;
  ParsedOptions options;
  gint trick_mode;
  gdouble rate;
  CrvState target_state;
  /* "loaded" came: saves under --load wait for it */
  gboolean project_loaded;
} MOXLauncherPrivate;

#define MOX_TYPE_LAUNCHER (mox_launcher_get_type ())
G_DECLARE_FINAL_TYPE (MOXLauncher, mox_launcher, MOX, LAUNCHER, GApplication)

struct _MOXLauncher {
  GApplication parent;
  MOXLauncherPrivate *priv;
};

MOXLauncher *mox_launcher_new (void);
gint mox_launcher_get_exit_code (MOXLauncher *launcher);

/* Command line (mox-launcher.c). */
gchar **parse_command_line (MOXLauncher *launcher, gchar ***words, gint *argc, GOptionContext *context,
    GError **error);

/* The description built from the words (mox-launch-description.c). */
gchar *build_timeline_description (gchar **words, const ParsedOptions *options);
gchar *quote_description_word (const gchar *word, const gchar *previous);

/* Console printers: one call each, in colour in the ANSI colour mode. */
void print_error (const gchar *format, ...) G_GNUC_PRINTF (1, 2);
void print_ok (const gchar *format, ...) G_GNUC_PRINTF (1, 2);
void print_warning (const gchar *format, ...) G_GNUC_PRINTF (1, 2);
/* A fatal condition: the message as GLib writes an error, exit code 1 and
 * the application quits; always FALSE, for the caller to return. */
gboolean launcher_fatal (MOXLauncher *launcher, const gchar *format, ...) G_GNUC_PRINTF (2, 3);

/* Timeline, project and pipeline (mox-launcher-project.c). */
gboolean _create_pipeline (MOXLauncher *launcher, const gchar *timeline_description);
gboolean set_requested_sinks (MOXLauncher *launcher);
gboolean prepare_run (MOXLauncher *launcher);
gboolean save_timeline_if_asked (MOXLauncher *launcher);
gboolean apply_track_options (MOXLauncher *launcher, MOXTimeline *timeline, const gchar *project_uri);
void print_timeline (MOXTimeline *timeline);
/* The asset of the media-file clip of that name (no new reference), or NULL. */
MOXUriClipAsset *_named_clip_asset (MOXTimeline *timeline, const gchar *name);

/* Encoding profile and render mode from the options (mox-launcher-render.c);
 * FALSE is fatal. Once a render mode is set, later calls change nothing. */
gboolean _set_rendering_details (MOXLauncher *launcher);

/* Bus messages and position (mox-launcher-playback.c). */
void on_bus_message (CrvBus *bus, CrvMessage *message, GApplication *application);
gboolean print_position (gpointer pipeline);

/* Key reader (mox-launcher-kb.c) and commands (mox-launcher-controls.c). */
typedef void (*CrvPlayKbFunc) (const gchar *key_input, gpointer user_data);
gboolean crv_play_kb_set_key_handler (CrvPlayKbFunc handler, gpointer user_data);
void keyboard_cb (const gchar *key_input, gpointer user_data);

/* Validation glue (mox-validate.c). */
gboolean activate_validation (MOXPipeline *pipeline, MOXLauncher *launcher, ParsedOptions *options);
gint finish_validation (MOXPipeline *pipeline);
void process_mox_meta (const gchar *testfile);
gint mox_validate_print_action_types (const gchar **names, gint count);
gboolean mox_validate_setup_test_file (const gchar *path, gboolean use_fakesinks, GError **error);

G_END_DECLS
