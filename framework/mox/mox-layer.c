/* MOXLayer: the clips at one priority of a timeline. */
#include "mox-private.h"

struct _MOXLayer {
  GInitiallyUnowned parent;
  guint priority;
  MOXTimeline *timeline; /* no reference: the timeline holds its layers */
  GList *clips;          /* MOXClip*, owned, by start */
};

G_DEFINE_TYPE (MOXLayer, mox_layer, G_TYPE_INITIALLY_UNOWNED)

/* Starts change after clips are added, so the order is taken when asked
 * (a stable sort: clips at the same start keep the order they came in). */
static gint
by_start (gconstpointer a, gconstpointer b)
{
  CrvClockTime sa = mox_timeline_element_get_start (MOX_TIMELINE_ELEMENT ((gpointer) a));
  CrvClockTime sb = mox_timeline_element_get_start (MOX_TIMELINE_ELEMENT ((gpointer) b));
  return sa < sb ? -1 : sa > sb;
}

static void
mox_layer_dispose (GObject *object)
{
  MOXLayer *layer = MOX_LAYER (object);
  for (GList *l = layer->clips; l; l = l->next)
    _mox_clip_set_layer (l->data, NULL);
  g_list_free_full (g_steal_pointer (&layer->clips), g_object_unref);
  G_OBJECT_CLASS (mox_layer_parent_class)->dispose (object);
}

static void
mox_layer_class_init (MOXLayerClass *klass)
{
  G_OBJECT_CLASS (klass)->dispose = mox_layer_dispose;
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
  GList *clips = g_list_copy_deep (layer->clips, (GCopyFunc) (void (*) (void)) g_object_ref, NULL);
  return g_list_sort (clips, by_start);
}

gboolean
mox_layer_add_clip (MOXLayer *layer, MOXClip *clip)
{
  g_return_val_if_fail (MOX_IS_LAYER (layer) && MOX_IS_CLIP (clip), FALSE);
  if (mox_clip_get_layer (clip) != NULL)
    return FALSE;
  g_object_ref_sink (clip);
  _mox_clip_set_layer (clip, layer);
  layer->clips = g_list_append (layer->clips, clip);
  return TRUE;
}

CrvClockTime
mox_layer_get_duration (MOXLayer *layer)
{
  g_return_val_if_fail (MOX_IS_LAYER (layer), 0);
  CrvClockTime end = 0;
  for (GList *l = layer->clips; l; l = l->next) {
    MOXTimelineElement *element = l->data;
    CrvClockTime clip_end = mox_timeline_element_get_start (element) + mox_timeline_element_get_duration (element);
    end = MAX (end, clip_end);
  }
  return end;
}
