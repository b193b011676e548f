/* The pool of a server's sessions by id. */
#include "rtsp-private.h"

#include <sys/random.h>

/* Keeps sessions in a hash table under random ids. Adding gives a session its id, finding it
   renews its time, and it leaves by removal, by expiry or with its connection. The table's destroy
   function frees the session each time, so a pointer to it is dead once it has left the pool.
   Expiry has no timer here: it takes effect on a lookup or in crv_rtsp_session_pool_cleanup. */
#define SESSION_ID_LENGTH 16

struct _CrvRTSPSessionPool {
  GObject parent;
  GHashTable *sessions; /* id -> CrvRtspSession, owned */
};

G_DEFINE_FINAL_TYPE (CrvRTSPSessionPool, crv_rtsp_session_pool, G_TYPE_OBJECT)

static void
crv_rtsp_session_pool_finalize (GObject *object)
{
  CrvRTSPSessionPool *pool = CRV_RTSP_SESSION_POOL (object);

  g_hash_table_unref (pool->sessions);
  G_OBJECT_CLASS (crv_rtsp_session_pool_parent_class)->finalize (object);
}

static void
crv_rtsp_session_pool_class_init (CrvRTSPSessionPoolClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = crv_rtsp_session_pool_finalize;
}

static void
crv_rtsp_session_pool_init (CrvRTSPSessionPool *pool)
{
  /* The key is the session's own id string, hence no destroy function for keys; the id must not
     change while the session is in the table. */
  pool->sessions = g_hash_table_new_full (g_str_hash, g_str_equal, NULL, (GDestroyNotify) crv_rtsp_session_free);
}

CrvRTSPSessionPool *
crv_rtsp_session_pool_new (void)
{
  return g_object_new (CRV_TYPE_RTSP_SESSION_POOL, NULL);
}

/* From the system's random source: a session id is all that lets a request
 * act on a session. */
static gchar *
new_session_id (void)
{
  static const gchar alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  guint8 random[SESSION_ID_LENGTH];
  gchar *id = g_malloc (SESSION_ID_LENGTH + 1);

  /* g_error ends the process, so no id is made from a partly filled array. */
  if (getrandom (random, sizeof random, 0) != (ssize_t) sizeof random)
    g_error ("The system's random source failed");
  for (guint i = 0; i < SESSION_ID_LENGTH; i++)
    id[i] = alphabet[random[i] % (sizeof alphabet - 1)];
  id[SESSION_ID_LENGTH] = '\0';
  return id;
}

CrvRtspSession *
crv_rtsp_session_pool_add (CrvRTSPSessionPool *pool, CrvRtspSession *session)
{
  /* Draws again on a clash, as inserting a taken id would free the other session. The session must
     not be in the pool yet, since its old id is freed here. */
  do {
    g_free (session->id);
    session->id = new_session_id ();
  } while (g_hash_table_contains (pool->sessions, session->id));
  g_hash_table_insert (pool->sessions, session->id, session);
  return session;
}

CrvRtspSession *
crv_rtsp_session_pool_find (CrvRTSPSessionPool *pool, const gchar *id)
{
  CrvRtspSession *session = g_hash_table_lookup (pool->sessions, id);

  if (session == NULL)
    return NULL;
  /* An expired session is removed before it can be touched, so a late request cannot revive it. */
  if (crv_rtsp_session_expired (session, g_get_monotonic_time ())) {
    g_hash_table_remove (pool->sessions, id);
    return NULL;
  }
  crv_rtsp_session_touch (session);
  return session;
}

void
crv_rtsp_session_pool_remove (CrvRTSPSessionPool *pool, CrvRtspSession *session)
{
  g_hash_table_remove (pool->sessions, session->id);
}

static gboolean
session_expired (gpointer key, gpointer value, gpointer user_data)
{
  return crv_rtsp_session_expired (value, *(gint64 *) user_data);
}

guint
crv_rtsp_session_pool_cleanup (CrvRTSPSessionPool *pool)
{
  /* One reading of the clock serves the whole sweep; the result is the number of sessions freed. */
  gint64 now = g_get_monotonic_time ();

  g_return_val_if_fail (CRV_IS_RTSP_SESSION_POOL (pool), 0);
  return g_hash_table_foreach_remove (pool->sessions, session_expired, &now);
}

static gboolean
session_uses (gpointer key, gpointer value, gpointer user_data)
{
  return crv_rtsp_session_uses_connection (value, user_data);
}

void
crv_rtsp_session_pool_drop_connection (CrvRTSPSessionPool *pool, CrvRtspConnection *connection)
{
  g_hash_table_foreach_remove (pool->sessions, session_uses, connection);
}
