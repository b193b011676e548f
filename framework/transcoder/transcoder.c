/* CrvTranscoder: the pipeline for one input, output and profile, run to
 * its end on a main loop of its own. */
#include "transcoder-private.h"

#include <glib/gstdio.h>

/* Construction never fails for a bad output URI, missing elements or a bad profile: the reason is
   kept in setup_error and handed out when the transcoding is run. A run first checks the paths,
   then sets the pipeline playing and blocks in the loop until on_message quits it. The loop, the
   pipeline and the first error are shared with that handler through a Run on the stack. Whatever
   the outcome, the pipeline goes back to NULL state before the call returns. */
struct _CrvTranscoder {
  GObject parent;
  CrvElement *pipeline;
  GError *setup_error; /* what run reports without running */
  gchar *dest_path;
  gchar *source_path; /* NULL for an input that is no local file */
  gboolean avoid_reencoding;
};

G_DEFINE_TYPE (CrvTranscoder, crv_transcoder, G_TYPE_OBJECT)
G_DEFINE_QUARK (crv-transcoder-error-quark, crv_transcoder_error)

static void
crv_transcoder_finalize (GObject *object)
{
  /* An object made by plain g_object_new, without crv_transcoder_new, has no pipeline, hence the
     test. The parent's finalize comes last because it ends the instance. */
  CrvTranscoder *self = CRV_TRANSCODER (object);
  if (self->pipeline)
    crv_object_unref (self->pipeline);
  g_clear_error (&self->setup_error);
  g_free (self->dest_path);
  g_free (self->source_path);
  G_OBJECT_CLASS (crv_transcoder_parent_class)->finalize (object);
}

static void
crv_transcoder_class_init (CrvTranscoderClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = crv_transcoder_finalize;
}

static void
crv_transcoder_init (CrvTranscoder *self)
{
  (void) self;
}

/* Whether both paths name one file (also through links). */
static gboolean
same_file (const gchar *a, const gchar *b)
{
  /* A path that cannot be examined counts as different. An output that does not exist yet is the
     usual case: g_stat fails on it and the answer is FALSE. */
  GStatBuf sa, sb;
  if (g_stat (a, &sa) != 0 || g_stat (b, &sb) != 0)
    return FALSE;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

/* Checks the output URI first, then the pipeline, then the profile, and keeps only the first
   failure: with a remote output and an invalid profile, the URI is what gets reported. */
CrvTranscoder *
crv_transcoder_new (const gchar *source_uri, const gchar *dest_uri, const gchar *encoding_profile)
{
  g_return_val_if_fail (source_uri != NULL && dest_uri != NULL && encoding_profile != NULL, NULL);
  CrvTranscoder *self = g_object_new (CRV_TYPE_TRANSCODER, NULL);
  /* A failed conversion is no error here: it only means that there is no local input the output
     could overwrite. */
  self->source_path = g_filename_from_uri (source_uri, NULL, NULL);
  self->dest_path = g_filename_from_uri (dest_uri, NULL, NULL);
  CrvEncodingProfile *profile = crv_encoding_profile_from_string (encoding_profile);
  if (self->dest_path)
    self->pipeline = crv_transcoder_pipeline_make (source_uri, self->dest_path);
  if (self->dest_path == NULL)
    self->setup_error = g_error_new (CRV_TRANSCODER_ERROR, CRV_TRANSCODER_ERROR_URI,
        "The output %s is no local file URI", dest_uri);
  else if (self->pipeline == NULL)
    self->setup_error = g_error_new (CRV_TRANSCODER_ERROR, CRV_TRANSCODER_ERROR_FAILED,
        "The elements of the transcoding pipeline (mediadecoder, testmediamux) are not installed");
  else if (profile == NULL)
    self->setup_error = g_error_new (CRV_TRANSCODER_ERROR, CRV_TRANSCODER_ERROR_PROFILE,
        "Invalid encoding profile: %s", encoding_profile);
  /* An empty pipeline stands in when the real one could not be made, so
     crv_transcoder_get_pipeline still has an element to return. It gets no profile, and
     setup_error keeps it from being run. */
  if (self->pipeline == NULL)
    self->pipeline = crv_object_ref_sink (crv_pipeline_new ("transcodebin"));
  else if (profile)
    g_object_set (self->pipeline, "profile", profile, NULL);
  g_clear_object (&profile);
  return self;
}

void
crv_transcoder_set_avoid_reencoding (CrvTranscoder *transcoder, gboolean avoid_reencoding)
{
  g_return_if_fail (CRV_IS_TRANSCODER (transcoder));
  transcoder->avoid_reencoding = avoid_reencoding;
  if (CRV_IS_TRANSCODER_PIPELINE (transcoder->pipeline))
    g_object_set (transcoder->pipeline, "avoid-reencoding", avoid_reencoding, NULL);
}

gboolean
crv_transcoder_get_avoid_reencoding (CrvTranscoder *transcoder)
{
  g_return_val_if_fail (CRV_IS_TRANSCODER (transcoder), FALSE);
  return transcoder->avoid_reencoding;
}

/* The caller gets a reference of its own and has to release it. */
CrvElement *
crv_transcoder_get_pipeline (CrvTranscoder *transcoder)
{
  g_return_val_if_fail (CRV_IS_TRANSCODER (transcoder), NULL);
  return crv_object_ref (transcoder->pipeline);
}

typedef struct {
  GMainLoop *loop;
  CrvElement *pipeline;
  GError *error;
} Run;

/* Runs for messages taken off the bus, and directly from crv_transcoder_run when the start fails. */
static gboolean
on_message (CrvBus *bus, CrvMessage *message, gpointer user_data)
{
  (void) bus;
  Run *run = user_data;
  switch (CRV_MESSAGE_TYPE (message)) {
    case CRV_MESSAGE_ERROR: {
      GError *error = NULL;
      crv_message_parse_error (message, &error, NULL);
      /* The first error wins, since later ones are often only its consequences; they are freed
         here. */
      if (run->error == NULL)
        run->error = error;
      else
        g_clear_error (&error);
      g_main_loop_quit (run->loop);
      break;
    }
    case CRV_MESSAGE_EOS:
      /* Only the end of stream of the whole pipeline counts; one from an element inside it leaves
         the loop running. */
      if (CRV_MESSAGE_SRC (message) == CRV_OBJECT (run->pipeline))
        g_main_loop_quit (run->loop);
      break;
    case CRV_MESSAGE_REQUEST_STATE: {
      CrvState state;
      crv_message_parse_request_state (message, &state);
      /* Requests for other states are ignored. One for NULL ends the run as a failure, but an
         error already recorded stays the reason. */
      if (state == CRV_STATE_NULL) {
        if (run->error == NULL)
          run->error = g_error_new (CRV_TRANSCODER_ERROR, CRV_TRANSCODER_ERROR_STOPPED,
              "The transcoding was stopped before the end of the input");
        g_main_loop_quit (run->loop);
      }
      break;
    }
    default:
      break;
  }
  /* The watch stays installed until crv_transcoder_run removes it. */
  return G_SOURCE_CONTINUE;
}

/* The output is written over neither the input nor anything but a file. */
static gboolean
check_output (CrvTranscoder *self, GError **error)
{
  /* Comparing the text first catches equal paths even when neither can be examined; same_file then
     finds one file under two names. */
  if (self->source_path && (g_strcmp0 (self->source_path, self->dest_path) == 0
                            || same_file (self->source_path, self->dest_path))) {
    g_set_error (error, CRV_TRANSCODER_ERROR, CRV_TRANSCODER_ERROR_URI,
        "The output %s is the input: it is left as it is", self->dest_path);
    return FALSE;
  }
  if (g_file_test (self->dest_path, G_FILE_TEST_IS_DIR)) {
    g_set_error (error, CRV_TRANSCODER_ERROR, CRV_TRANSCODER_ERROR_URI, "The output %s is a folder",
        self->dest_path);
    return FALSE;
  }
  return TRUE;
}

gboolean
crv_transcoder_run (CrvTranscoder *transcoder, GError **error)
{
  g_return_val_if_fail (CRV_IS_TRANSCODER (transcoder), FALSE);
  if (transcoder->setup_error) {
    /* A copy is handed out, so a second run reports the same error again. */
    g_propagate_error (error, g_error_copy (transcoder->setup_error));
    return FALSE;
  }
  if (!check_output (transcoder, error))
    return FALSE;
  Run run = { g_main_loop_new (NULL, FALSE), transcoder->pipeline, NULL };
  CrvBus *bus = crv_element_get_bus (transcoder->pipeline);
  crv_bus_add_watch (bus, on_message, &run);
  if (crv_element_set_state (transcoder->pipeline, CRV_STATE_PLAYING) == CRV_STATE_CHANGE_FAILURE) {
    /* The loop has not run, so the error that explains the failure may still wait on the bus.
       Passing it to on_message stores it as usual; quitting a loop that is not running does no
       harm. */
    CrvMessage *message = crv_bus_pop_filtered (bus, CRV_MESSAGE_ERROR);
    if (message) {
      on_message (bus, message, &run);
      crv_message_unref (message);
    } else {
      run.error = g_error_new (CRV_TRANSCODER_ERROR, CRV_TRANSCODER_ERROR_FAILED,
          "The transcoding pipeline could not be started");
    }
  } else {
    g_main_loop_run (run.loop);
  }
  /* Reached after success and failure alike. The watch must go before this function returns,
     because its user data is on this stack frame. */
  crv_element_set_state (transcoder->pipeline, CRV_STATE_NULL);
  crv_bus_remove_watch (bus);
  crv_object_unref (bus);
  g_main_loop_unref (run.loop);
  if (run.error) {
    /* Ownership of the error passes to the caller; with a NULL error argument GLib frees it. */
    g_propagate_error (error, run.error);
    return FALSE;
  }
  return TRUE;
}
