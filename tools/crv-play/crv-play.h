/* crv-play-1.0: the player record and what its parts share. */
#pragma once

#include <corvane/corvane.h>
#include <corvane/audio/audio.h>
#include <corvane/pbutils/pbutils.h>
#include <corvane/tag/tag.h>
#include <corvane/video/video.h>
#include <glib.h>

G_BEGIN_DECLS

#define PLAY_PROGRAM_NAME "crv-play-1.0"
#define PLAY_TEXT_DOMAIN "crv-plugins-base-1.0"

typedef guint PlayTrickMode; /* 0 none ... 4 key frames only without audio */
/* Added to a mode for rate changes made in place, without a flush. */
#define PLAY_TRICK_MODE_INSTANT_RATE 8

typedef struct {
  gchar **items; /* ends with NULL */
  guint32 item_count;
  gint32 current_item; /* atomic: the gapless hand-over writes it too */

  CrvElement *player_element;
  gboolean uses_playbin3;

  CrvStreamCollection *collection;
  gchar *audio_stream_id;
  gchar *video_stream_id;
  gchar *text_stream_id;
  GMutex streams_lock; /* guards the four fields above */

  GMainLoop *main_loop;
  guint bus_watch;
  guint position_timer;

  GList *missing_messages; /* CrvMessage*, newest first */

  gboolean buffering;
  gboolean live;
  gboolean first_item;
  CrvState target_state;
  gulong property_watch;
  gulong about_to_finish_handler;

  gboolean gapless;
  gboolean instant_uri;

  PlayTrickMode trick_mode;
  gdouble rate;
  gdouble start_position; /* seconds; 0: none pending */
  gboolean accurate_seeks;
  gboolean shift_held;
} Player;

/* Program-wide switches of the command line. */
typedef struct {
  gboolean quiet;
  gboolean wait_on_eos;
  gboolean instant_rate_changes;
  gboolean missing_plugin_installation;
} PlayFlags;

extern PlayFlags play_flags;
extern CrvDebugCategory *play_debug;

/* What the command line asks of the player. */
typedef struct {
  const gchar *audio_sink;
  const gchar *video_sink;
  gboolean gapless;
  gboolean instant_uri;
  gdouble volume;
  gboolean verbose;
  const gchar *flags;
  gboolean use_playbin3;
  gdouble start_position;
  gboolean no_position;
  gboolean accurate_seeks;
} PlayerSettings;

/* Quiet-aware printer: nothing under --quiet or for an empty text. */
void play_print (const gchar *format, ...) G_GNUC_PRINTF (1, 2);
/* A text to print in place of a missing one. */
const gchar *play_or_null (const gchar *text);

/* Playlist (play-playlist.c). */
GPtrArray *play_playlist_new (void);
void play_playlist_add (GPtrArray *playlist, const gchar *entry);
/* FALSE, with error set, when the file cannot be read. */
gboolean play_playlist_add_file (GPtrArray *playlist, const gchar *file_name, GError **error);
void play_playlist_shuffle (GPtrArray *playlist);

/* Player (play-player.c). */
Player *play_new (gchar **items, const PlayerSettings *settings);
void play_free (Player *play);
void play_do_play (Player *play);
gboolean play_next (Player *play);
gboolean play_prev (Player *play);
void play_uri (Player *play, const gchar *next_uri);
gchar *play_display_name (const gchar *uri);
gboolean play_timeout (gpointer user_data);
/* The current item's URI, or NULL past either end. */
const gchar *play_current_uri (Player *play);
void play_change_volume (Player *play, gdouble step);
void play_clear_missing_messages (Player *play);
gboolean play_do_seek (Player *play, gint64 pos, gdouble rate, PlayTrickMode mode);
/* Seeks to the current position with the new rate and mode. */
gboolean play_set_rate_and_trick_mode (Player *play, gdouble rate, PlayTrickMode mode);
/* Seeks by a fraction of the seekable duration; past the end, the next item. */
void relative_seek (Player *play, gdouble percent);

/* Track cycling (play-tracks.c). */
typedef enum { PLAY_TRACK_AUDIO, PLAY_TRACK_VIDEO, PLAY_TRACK_SUBTITLE } PlayTrack;
void play_cycle_track (Player *play, PlayTrack track, gboolean forward);

/* Keyboard commands (play-keys.c). */
void keyboard_cb (const gchar *key_input, gpointer user_data);
/* The next item, or at the end of the playlist its text and the end. */
void play_next_or_quit (Player *play);
void play_dump (Player *play, const gchar *name);

/* Bus messages (play-messages.c) and missing plugins (play-install.c). */
gboolean play_bus_msg (CrvBus *bus, CrvMessage *msg, gpointer user_data);
gboolean play_install_missing_plugins (Player *play);

G_END_DECLS
