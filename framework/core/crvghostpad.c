/* CrvGhostPad: a pad of a bin that stands for a pad inside it, through an
 * inner pad of the opposite direction linked to the target. */
#include "crvruntime-private.h"

/* Lets a pad of a bin stand for a pad inside it by pairing the ghost pad with an inner pad of the
   opposite direction. On a sink ghost, a buffer enters ghost_chain and leaves through the inner
   source pad to the target; on a source ghost, the target pushes into the inner sink pad and
   internal_chain sends the buffer out of the ghost. Events and queries are forwarded both ways.
   The target is not stored: it is the current peer of the inner pad. */
struct _CrvGhostPad {
  CrvPad pad;
  CrvPad *internal; /* opposite direction, parented to the ghost pad */
};

typedef struct {
  CrvPadClass parent_class;
} CrvGhostPadClass;

G_DEFINE_TYPE (CrvGhostPad, crv_ghost_pad, CRV_TYPE_PAD)

static CrvFlowReturn
ghost_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) parent;
  return crv_pad_push (CRV_GHOST_PAD (pad)->internal, buffer);
}

static gboolean
ghost_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  (void) parent;
  return crv_pad_push_event (CRV_GHOST_PAD (pad)->internal, event);
}

static gboolean
ghost_query (CrvPad *pad, CrvObject *parent, CrvQuery *query)
{
  (void) parent;
  return crv_pad_peer_query (CRV_GHOST_PAD (pad)->internal, query);
}

/* The inner pad's functions lead out through its ghost pad. */
static CrvFlowReturn
internal_chain (CrvPad *pad, CrvObject *parent, CrvBuffer *buffer)
{
  (void) pad;
  return crv_pad_push (CRV_PAD (parent), buffer);
}

static gboolean
internal_event (CrvPad *pad, CrvObject *parent, CrvEvent *event)
{
  (void) pad;
  return crv_pad_push_event (CRV_PAD (parent), event);
}

static gboolean
internal_query (CrvPad *pad, CrvObject *parent, CrvQuery *query)
{
  (void) pad;
  return crv_pad_peer_query (CRV_PAD (parent), query);
}

/* The inner pad is made here and not in instance init because it needs the ghost's name and
   direction, which are not set that early. */
static void
crv_ghost_pad_constructed (GObject *object)
{
  G_OBJECT_CLASS (crv_ghost_pad_parent_class)->constructed (object);
  CrvGhostPad *gpad = CRV_GHOST_PAD (object);
  CrvPad *pad = CRV_PAD (object);
  CrvPadDirection inner = pad->direction == CRV_PAD_SRC ? CRV_PAD_SINK : CRV_PAD_SRC;
  gpad->internal = crv_pad_new (CRV_OBJECT_NAME (pad), inner);
  crv_object_set_parent (CRV_OBJECT (gpad->internal), CRV_OBJECT (pad));
  crv_pad_set_event_function (pad, ghost_event);
  crv_pad_set_query_function (pad, ghost_query);
  crv_pad_set_event_function (gpad->internal, internal_event);
  crv_pad_set_query_function (gpad->internal, internal_query);
  /* Buffers arrive only at a sink pad, so just one of the two pads gets a chain function. */
  if (pad->direction == CRV_PAD_SINK)
    crv_pad_set_chain_function (pad, ghost_chain);
  else
    crv_pad_set_chain_function (gpad->internal, internal_chain);
}

static void
crv_ghost_pad_dispose (GObject *object)
{
  CrvGhostPad *gpad = CRV_GHOST_PAD (object);
  if (gpad->internal) {
    CrvPad *peer = crv_pad_get_peer (gpad->internal);
    if (peer) {
      /* The source pad goes first in crv_pad_unlink, so the inner pad's direction decides the
         order. */
      if (gpad->internal->direction == CRV_PAD_SRC)
        crv_pad_unlink (gpad->internal, peer);
      else
        crv_pad_unlink (peer, gpad->internal);
      g_object_unref (peer);
    }
    crv_object_unparent (CRV_OBJECT (gpad->internal));
    /* Dispose can run more than once; the cleared field makes a second run skip this block. */
    gpad->internal = NULL;
  }
  G_OBJECT_CLASS (crv_ghost_pad_parent_class)->dispose (object);
}

static void
crv_ghost_pad_init (CrvGhostPad *gpad)
{
  (void) gpad;
}

static void
crv_ghost_pad_class_init (CrvGhostPadClass *klass)
{
  G_OBJECT_CLASS (klass)->constructed = crv_ghost_pad_constructed;
  G_OBJECT_CLASS (klass)->dispose = crv_ghost_pad_dispose;
}

CrvPad *
crv_ghost_pad_new_no_target (const gchar *name, CrvPadDirection direction)
{
  return g_object_new (CRV_TYPE_GHOST_PAD, "name", name, "direction", direction, NULL);
}

CrvPad *
crv_ghost_pad_get_internal (CrvGhostPad *gpad)
{
  return gpad->internal;
}

/* The reference that crv_pad_get_peer takes passes to the caller, unlike the borrowed pointer from
   crv_ghost_pad_get_internal. */
CrvPad *
crv_ghost_pad_get_target (CrvGhostPad *gpad)
{
  return crv_pad_get_peer (gpad->internal);
}

/* Drops the old link before trying the new one, so a FALSE return leaves the ghost without its
   former target. A NULL target just clears the link and counts as success. */
gboolean
crv_ghost_pad_set_target (CrvGhostPad *gpad, CrvPad *newtarget)
{
  CrvPad *internal = gpad->internal;
  CrvPad *old = crv_pad_get_peer (internal);
  if (old) {
    if (internal->direction == CRV_PAD_SRC)
      crv_pad_unlink (internal, old);
    else
      crv_pad_unlink (old, internal);
    g_object_unref (old);
  }
  if (newtarget == NULL)
    return TRUE;
  CrvPadLinkReturn ret = internal->direction == CRV_PAD_SRC ? crv_pad_link (internal, newtarget)
                                                            : crv_pad_link (newtarget, internal);
  return ret == CRV_PAD_LINK_OK;
}

CrvPad *
crv_ghost_pad_new (const gchar *name, CrvPad *target)
{
  g_return_val_if_fail (CRV_IS_PAD (target), NULL);
  CrvPad *pad = crv_ghost_pad_new_no_target (name ? name : CRV_OBJECT_NAME (target), target->direction);
  if (!crv_ghost_pad_set_target (CRV_GHOST_PAD (pad), target)) {
    /* Sinking the floating reference first makes the unref release the pad that found no target. */
    g_object_ref_sink (pad);
    g_object_unref (pad);
    return NULL;
  }
  return pad;
}
