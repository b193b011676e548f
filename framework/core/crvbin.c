/* CrvBin: the type, its signals and children management. */
#include "crv-private.h"

#include <string.h>

enum { PROP_0, PROP_ASYNC_HANDLING, PROP_MESSAGE_FORWARD, N_PROPS };
enum { ELEMENT_ADDED, ELEMENT_REMOVED, DEEP_ELEMENT_ADDED, DEEP_ELEMENT_REMOVED, DO_LATENCY, N_SIGNALS };

static guint signals[N_SIGNALS];

typedef struct {
  gboolean async_handling;
  gboolean message_forward;
} CrvBinPrivate;

G_DEFINE_TYPE_WITH_PRIVATE (CrvBin, crv_bin, CRV_TYPE_ELEMENT)

static void
crv_bin_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  CrvBinPrivate *priv = crv_bin_get_instance_private (CRV_BIN (object));
  switch (prop_id) {
    case PROP_ASYNC_HANDLING: priv->async_handling = g_value_get_boolean (value); break;
    case PROP_MESSAGE_FORWARD: priv->message_forward = g_value_get_boolean (value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
}

static void
crv_bin_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvBinPrivate *priv = crv_bin_get_instance_private (CRV_BIN (object));
  switch (prop_id) {
    case PROP_ASYNC_HANDLING: g_value_set_boolean (value, priv->async_handling); break;
    case PROP_MESSAGE_FORWARD: g_value_set_boolean (value, priv->message_forward); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
}

/* A child added anywhere below is told to every bin above it. */
static void
announce_deep (CrvBin *bin, guint signal, CrvBin *sub_bin, CrvElement *child)
{
  CrvObject *current = g_object_ref (CRV_OBJECT (bin));
  while (current && CRV_IS_BIN (current)) {
    g_signal_emit (current, signals[signal], 0, sub_bin, child);
    CrvObject *parent = crv_object_get_parent (current);
    g_object_unref (current);
    current = parent;
  }
  if (current)
    g_object_unref (current);
}

static void
on_child_deep_added (CrvBin *child_bin, CrvBin *sub_bin, CrvElement *child, CrvBin *bin)
{
  (void) child_bin;
  g_signal_emit (bin, signals[DEEP_ELEMENT_ADDED], 0, sub_bin, child);
}

static void
on_child_deep_removed (CrvBin *child_bin, CrvBin *sub_bin, CrvElement *child, CrvBin *bin)
{
  (void) child_bin;
  g_signal_emit (bin, signals[DEEP_ELEMENT_REMOVED], 0, sub_bin, child);
}

static gboolean
crv_bin_default_add_element (CrvBin *bin, CrvElement *element)
{
  gchar *name = crv_object_get_name (CRV_OBJECT (element));
  CrvElement *existing = crv_bin_get_by_name_direct (bin, name);
  g_free (name);
  if (existing) {
    g_object_unref (existing);
    return FALSE;
  }
  if (!crv_object_set_parent (CRV_OBJECT (element), CRV_OBJECT (bin)))
    return FALSE;

  CRV_OBJECT_LOCK (bin);
  bin->children = g_list_append (bin->children, element);
  bin->numchildren++;
  bin->children_cookie++;
  CRV_OBJECT_UNLOCK (bin);

  _crv_bin_child_added_dynamic (bin, element);
  g_signal_emit (bin, signals[ELEMENT_ADDED], 0, element);
  announce_deep (bin, DEEP_ELEMENT_ADDED, bin, element);
  if (CRV_IS_BIN (element)) {
    /* the sub-bin tells its own additions on, through its parent */
    g_signal_connect_object (element, "deep-element-added", G_CALLBACK (on_child_deep_added), bin, 0);
    g_signal_connect_object (element, "deep-element-removed", G_CALLBACK (on_child_deep_removed), bin, 0);
  }
  return TRUE;
}

static gboolean
crv_bin_default_remove_element (CrvBin *bin, CrvElement *element)
{
  CRV_OBJECT_LOCK (bin);
  if (!g_list_find (bin->children, element)) {
    CRV_OBJECT_UNLOCK (bin);
    return FALSE;
  }
  CRV_OBJECT_UNLOCK (bin);

  g_object_ref (element);
  _crv_bin_child_removed_dynamic (bin, element);
  if (CRV_IS_BIN (element)) {
    g_signal_handlers_disconnect_by_func (element, on_child_deep_added, bin);
    g_signal_handlers_disconnect_by_func (element, on_child_deep_removed, bin);
  }
  CRV_OBJECT_LOCK (bin);
  bin->children = g_list_remove (bin->children, element);
  bin->numchildren--;
  bin->children_cookie++;
  CRV_OBJECT_UNLOCK (bin);
  crv_object_unparent (CRV_OBJECT (element));

  g_signal_emit (bin, signals[ELEMENT_REMOVED], 0, element);
  announce_deep (bin, DEEP_ELEMENT_REMOVED, bin, element);
  g_object_unref (element);
  return TRUE;
}

static void
crv_bin_dispose (GObject *object)
{
  CrvBin *bin = CRV_BIN (object);
  _crv_bin_dispose_dynamic (bin);
  while (bin->children)
    crv_bin_remove (bin, bin->children->data);
  G_OBJECT_CLASS (crv_bin_parent_class)->dispose (object);
}

static void
crv_bin_finalize (GObject *object)
{
  _crv_bin_finalize_dynamic (CRV_BIN (object));
  G_OBJECT_CLASS (crv_bin_parent_class)->finalize (object);
}

static void
crv_bin_class_init (CrvBinClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  gobject_class->set_property = crv_bin_set_property;
  gobject_class->get_property = crv_bin_get_property;
  gobject_class->dispose = crv_bin_dispose;
  gobject_class->finalize = crv_bin_finalize;
  klass->add_element = crv_bin_default_add_element;
  klass->remove_element = crv_bin_default_remove_element;

  g_object_class_install_property (gobject_class, PROP_ASYNC_HANDLING,
      g_param_spec_boolean ("async-handling", "Async Handling",
          "The bin will handle Asynchronous state changes", FALSE,
          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property (gobject_class, PROP_MESSAGE_FORWARD,
      g_param_spec_boolean ("message-forward", "Message Forward",
          "Forwards all children messages", FALSE, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));

  GType type = G_TYPE_FROM_CLASS (klass);
  signals[ELEMENT_ADDED] = g_signal_new ("element-added", type, G_SIGNAL_RUN_FIRST,
      G_STRUCT_OFFSET (CrvBinClass, element_added), NULL, NULL, NULL, G_TYPE_NONE, 1, CRV_TYPE_ELEMENT);
  signals[ELEMENT_REMOVED] = g_signal_new ("element-removed", type, G_SIGNAL_RUN_FIRST,
      G_STRUCT_OFFSET (CrvBinClass, element_removed), NULL, NULL, NULL, G_TYPE_NONE, 1, CRV_TYPE_ELEMENT);
  signals[DEEP_ELEMENT_ADDED] = g_signal_new ("deep-element-added", type, G_SIGNAL_RUN_FIRST,
      G_STRUCT_OFFSET (CrvBinClass, deep_element_added), NULL, NULL, NULL, G_TYPE_NONE, 2,
      CRV_TYPE_BIN, CRV_TYPE_ELEMENT);
  signals[DEEP_ELEMENT_REMOVED] = g_signal_new ("deep-element-removed", type, G_SIGNAL_RUN_FIRST,
      G_STRUCT_OFFSET (CrvBinClass, deep_element_removed), NULL, NULL, NULL, G_TYPE_NONE, 2,
      CRV_TYPE_BIN, CRV_TYPE_ELEMENT);
  signals[DO_LATENCY] = g_signal_new ("do-latency", type, G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET (CrvBinClass, do_latency), g_signal_accumulator_true_handled, NULL, NULL,
      G_TYPE_BOOLEAN, 0);

  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), "Generic bin", "Generic/Bin",
      "Simple container object", "Corvane maintainers");

  _crv_bin_class_init_dynamic (klass);
}

static void
crv_bin_init (CrvBin *bin)
{
  _crv_bin_init_dynamic (bin);
}

CrvElement *
crv_bin_new (const gchar *name)
{
  return crv_element_factory_make ("bin", name);
}

gboolean
crv_bin_add (CrvBin *bin, CrvElement *element)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), FALSE);
  g_return_val_if_fail (CRV_IS_ELEMENT (element), FALSE);
  g_return_val_if_fail ((gpointer) bin != (gpointer) element, FALSE);
  CrvBinClass *klass = CRV_BIN_GET_CLASS (bin);
  if (!klass->add_element)
    return FALSE;
  gboolean added = klass->add_element (bin, element);
  if (!added && g_object_is_floating (element)) {
    g_object_ref_sink (element);
    g_object_unref (element);
  }
  return added;
}

void
crv_bin_add_many (CrvBin *bin, CrvElement *element_1, ...)
{
  va_list args;
  va_start (args, element_1);
  for (CrvElement *element = element_1; element; element = va_arg (args, CrvElement *))
    crv_bin_add (bin, element);
  va_end (args);
}

gboolean
crv_bin_remove (CrvBin *bin, CrvElement *element)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), FALSE);
  g_return_val_if_fail (CRV_IS_ELEMENT (element), FALSE);
  CrvBinClass *klass = CRV_BIN_GET_CLASS (bin);
  return klass->remove_element && klass->remove_element (bin, element);
}

void
crv_bin_remove_many (CrvBin *bin, CrvElement *element_1, ...)
{
  va_list args;
  va_start (args, element_1);
  for (CrvElement *element = element_1; element; element = va_arg (args, CrvElement *))
    crv_bin_remove (bin, element);
  va_end (args);
}

CrvElement *
crv_bin_get_by_name_direct (CrvBin *bin, const gchar *name)
{
  CrvElement *found = NULL;
  CRV_OBJECT_LOCK (bin);
  for (GList *l = bin->children; l && !found; l = l->next)
    if (g_strcmp0 (CRV_OBJECT_NAME (l->data), name) == 0)
      found = g_object_ref (l->data);
  CRV_OBJECT_UNLOCK (bin);
  return found;
}

guint
crv_bin_get_children_count (CrvBin *bin)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), 0);
  CRV_OBJECT_LOCK (bin);
  guint count = (guint) bin->numchildren;
  CRV_OBJECT_UNLOCK (bin);
  return count;
}

CrvElement *
crv_bin_get_nth_child (CrvBin *bin, guint n)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), NULL);
  CRV_OBJECT_LOCK (bin);
  CrvElement *child = g_list_nth_data (bin->children, n);
  if (child)
    g_object_ref (child);
  CRV_OBJECT_UNLOCK (bin);
  return child;
}

GList *
crv_bin_list_children (CrvBin *bin)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), NULL);
  CRV_OBJECT_LOCK (bin);
  GList *children = g_list_copy_deep (bin->children, (GCopyFunc) g_object_ref, NULL);
  CRV_OBJECT_UNLOCK (bin);
  return children;
}

static void
collect_recurse (CrvBin *bin, GList **out)
{
  GList *children = crv_bin_list_children (bin);
  for (GList *l = children; l; l = l->next) {
    *out = g_list_prepend (*out, g_object_ref (l->data));
    if (CRV_IS_BIN (l->data))
      collect_recurse (l->data, out);
  }
  g_list_free_full (children, g_object_unref);
}

GList *
crv_bin_list_recurse (CrvBin *bin)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), NULL);
  GList *all = NULL;
  collect_recurse (bin, &all);
  return g_list_reverse (all);
}

static GList *
filter_children (CrvBin *bin, gboolean (*keep) (CrvElement *, gconstpointer), gconstpointer data,
    gboolean recurse)
{
  GList *all = recurse ? crv_bin_list_recurse (bin) : crv_bin_list_children (bin);
  GList *kept = NULL;
  for (GList *l = all; l; l = l->next)
    if (keep (l->data, data))
      kept = g_list_prepend (kept, g_object_ref (l->data));
  g_list_free_full (all, g_object_unref);
  return g_list_reverse (kept);
}

static gboolean
has_flag (CrvElement *element, gconstpointer flag)
{
  return CRV_OBJECT_FLAG_IS_SET (element, GPOINTER_TO_UINT (flag));
}

static gboolean
made_by (CrvElement *element, gconstpointer factory_name)
{
  CrvElementFactory *factory = crv_element_get_factory (element);
  return factory && g_strcmp0 (CRV_OBJECT_NAME (factory), factory_name) == 0;
}

static gboolean
implements (CrvElement *element, gconstpointer iface)
{
  return G_TYPE_CHECK_INSTANCE_TYPE (element, GPOINTER_TO_SIZE (iface));
}

GList *
crv_bin_list_sinks (CrvBin *bin)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), NULL);
  return filter_children (bin, has_flag, GUINT_TO_POINTER (CRV_ELEMENT_FLAG_SINK), FALSE);
}

GList *
crv_bin_list_sources (CrvBin *bin)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), NULL);
  return filter_children (bin, has_flag, GUINT_TO_POINTER (CRV_ELEMENT_FLAG_SOURCE), FALSE);
}

GList *
crv_bin_list_all_by_element_factory_name (CrvBin *bin, const gchar *factory_name)
{
  g_return_val_if_fail (CRV_IS_BIN (bin) && factory_name, NULL);
  return filter_children (bin, made_by, factory_name, TRUE);
}

static CrvElement *
find_first (CrvBin *bin, gboolean (*match) (CrvElement *, gconstpointer), gconstpointer data)
{
  GList *all = crv_bin_list_recurse (bin);
  CrvElement *found = NULL;
  for (GList *l = all; l && !found; l = l->next)
    if (match (l->data, data))
      found = g_object_ref (l->data);
  g_list_free_full (all, g_object_unref);
  return found;
}

static gboolean
named (CrvElement *element, gconstpointer name)
{
  return g_strcmp0 (CRV_OBJECT_NAME (element), name) == 0;
}

CrvElement *
crv_bin_get_by_name (CrvBin *bin, const gchar *name)
{
  g_return_val_if_fail (CRV_IS_BIN (bin) && name, NULL);
  return find_first (bin, named, name);
}

CrvElement *
crv_bin_get_by_interface (CrvBin *bin, GType iface)
{
  g_return_val_if_fail (CRV_IS_BIN (bin), NULL);
  g_return_val_if_fail (G_TYPE_IS_INTERFACE (iface), NULL);
  return find_first (bin, implements, GSIZE_TO_POINTER (iface));
}

CrvElement *
crv_bin_get_by_name_recurse_up (CrvBin *bin, const gchar *name)
{
  g_return_val_if_fail (CRV_IS_BIN (bin) && name, NULL);
  CrvElement *found = crv_bin_get_by_name (bin, name);
  if (found)
    return found;
  CrvObject *parent = crv_object_get_parent (CRV_OBJECT (bin));
  if (parent && CRV_IS_BIN (parent))
    found = crv_bin_get_by_name_recurse_up (CRV_BIN (parent), name);
  if (parent)
    g_object_unref (parent);
  return found;
}
