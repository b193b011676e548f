/* MOXLayer: the clips at one priority of a timeline. */
#include "mox-private.h"

/* Keeps the clips of one layer in the order they were added, holding a reference to each, while
   each clip is told which layer it is in. Placing a clip sets its start, inpoint, duration and
   name first and then goes through the ordinary add, which emits "clip-added". Readers get a
   sorted copy of the list, and the layer's duration is worked out from the clips on each call, so
   later moves need no bookkeeping here. */
struct _MOXLayer {
  GInitiallyUnowned parent;
  guint priority;
  MOXTimeline *timeline; /* no reference: the timeline holds its layers */
  GList *clips;          /* MOXClip*, owned, by start */
};

enum { SIGNAL_CLIP_ADDED, SIGNAL_CLIP_REMOVED, N_SIGNALS };
static guint signals[N_SIGNALS];

G_DEFINE_TYPE (MOXLayer, mox_layer, G_TYPE_INITIALLY_UNOWNED)

/* Starts change after clips are added, so the order is taken when asked
 * (a stable sort: clips at the same start keep the order they came in). */
static gint
by_start (gconstpointer a, gconstpointer b)
{
  CrvClockTime sa = mox_timeline_element_get_start (MOX_TIMELINE_ELEMENT ((gpointer) a));
  CrvClockTime sb = mox_timeline_element_get_start (MOX_TIMELINE_ELEMENT ((gpointer) b));
  /* Compared rather than subtracted, since a difference of clock times may not fit a gint. */
  return sa < sb ? -1 : sa > sb;
}

static void
mox_layer_dispose (GObject *object)
{
  MOXLayer *layer = MOX_LAYER (object);
  /* Others may hold references to the clips, so each must forget the layer before it goes. No
     "clip-removed" is emitted here. */
  for (GList *l = layer->clips; l; l = l->next)
    _mox_clip_set_layer (l->data, NULL);
  /* Stealing the list leaves NULL behind, so a second dispose finds nothing to release. */
  g_list_free_full (g_steal_pointer (&layer->clips), g_object_unref);
  G_OBJECT_CLASS (mox_layer_parent_class)->dispose (object);
}

static void
mox_layer_class_init (MOXLayerClass *klass)
{
  G_OBJECT_CLASS (klass)->dispose = mox_layer_dispose;
  signals[SIGNAL_CLIP_ADDED] = g_signal_new ("clip-added", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      0, NULL, NULL, NULL, G_TYPE_NONE, 1, MOX_TYPE_CLIP);
  signals[SIGNAL_CLIP_REMOVED] = g_signal_new ("clip-removed", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      0, NULL, NULL, NULL, G_TYPE_NONE, 1, MOX_TYPE_CLIP);
}

static void
mox_layer_init (MOXLayer *layer)
{
}

void
_mox_layer_set_timeline (MOXLayer *layer, MOXTimeline *timeline, guint priority)
{
  layer->timeline = timeline;
  layer->priority = priority;
}

MOXTimeline *
mox_layer_get_timeline (MOXLayer *layer)
{
  g_return_val_if_fail (MOX_IS_LAYER (layer), NULL);
  return layer->timeline;
}

guint
mox_layer_get_priority (MOXLayer *layer)
{
  g_return_val_if_fail (MOX_IS_LAYER (layer), 0);
  return layer->priority;
}

GList *
mox_layer_get_clips (MOXLayer *layer)
{
  g_return_val_if_fail (MOX_IS_LAYER (layer), NULL);
  /* Each copied link holds its own reference: the caller frees the list and unrefs the clips. */
  GList *clips = g_list_copy_deep (layer->clips, (GCopyFunc) (void (*) (void)) g_object_ref, NULL);
  return g_list_sort (clips, by_start);
}

gboolean
mox_layer_add_clip (MOXLayer *layer, MOXClip *clip)
{
  g_return_val_if_fail (MOX_IS_LAYER (layer) && MOX_IS_CLIP (clip), FALSE);
  /* Refuses a clip that is in any layer, this one included, before touching its reference. */
  if (mox_clip_get_layer (clip) != NULL)
    return FALSE;
  /* Takes over a floating reference, or adds one if the clip is already owned. */
  g_object_ref_sink (clip);
  _mox_clip_set_layer (clip, layer);
  layer->clips = g_list_append (layer->clips, clip);
  g_signal_emit (layer, signals[SIGNAL_CLIP_ADDED], 0, clip);
  return TRUE;
}

gboolean
mox_layer_remove_clip (MOXLayer *layer, MOXClip *clip)
{
  g_return_val_if_fail (MOX_IS_LAYER (layer) && MOX_IS_CLIP (clip), FALSE);
  GList *link = g_list_find (layer->clips, clip);
  if (link == NULL)
    return FALSE;
  layer->clips = g_list_delete_link (layer->clips, link);
  _mox_clip_set_layer (clip, NULL);
  /* The handlers see the layer without it; the list's reference keeps
   * the clip alive until they are done. */
  g_signal_emit (layer, signals[SIGNAL_CLIP_REMOVED], 0, clip);
  g_object_unref (clip);
  return TRUE;
}

void
_mox_layer_place_clip (MOXLayer *layer, MOXClip *clip, const MOXClipPlace *place)
{
  MOXTimelineElement *element = MOX_TIMELINE_ELEMENT (clip);
  /* Read before the duration is overwritten below. Without a given duration the clip gets what
     remains after the inpoint: length 10 and inpoint 3 give 7, while inpoint 12 gives 0 instead of
     wrapping round. */
  CrvClockTime length = mox_timeline_element_get_duration (element);
  CrvClockTime duration = place->has_duration ? place->duration
      : length > place->inpoint ? length - place->inpoint : 0;
  /* Without a given start the clip goes at the layer's end, measured before it is added. */
  mox_timeline_element_set_start (element, place->has_start ? place->start : mox_layer_get_duration (layer));
  mox_timeline_element_set_inpoint (element, place->inpoint);
  mox_timeline_element_set_duration (element, duration);
  if (place->name)
    mox_timeline_element_set_name (element, place->name);
  mox_layer_add_clip (layer, clip);
}

CrvClockTime
mox_layer_get_duration (MOXLayer *layer)
{
  g_return_val_if_fail (MOX_IS_LAYER (layer), 0);
  /* The latest end, not a sum: clips over 0-5 and 8-10 give 10. An empty layer gives 0. */
  CrvClockTime end = 0;
  for (GList *l = layer->clips; l; l = l->next) {
    MOXTimelineElement *element = l->data;
    CrvClockTime clip_end = mox_timeline_element_get_start (element) + mox_timeline_element_get_duration (element);
    end = MAX (end, clip_end);
  }
  return end;
}
