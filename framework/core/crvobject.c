/* CrvObject: name, parent, flags and the deep-notify relay up the parent
 * chain. */
#include "corvane/crvobject.h"

#include <string.h>

/* Provides the base object with a name, a lock and a parent pointer that owns nothing. Setting a
   parent takes a reference on the child, and unparenting drops it. Walks up the chain use
   crv_object_get_parent, which returns a reference that the walker has to release. Setters change
   name and parent under the object's lock but notify after unlocking, because the deep-notify
   relay takes the same lock again. */
enum { PROP_0, PROP_NAME, PROP_PARENT, N_PROPS };
enum { DEEP_NOTIFY, N_SIGNALS };

static GParamSpec *properties[N_PROPS];
static guint signals[N_SIGNALS];

G_DEFINE_TYPE (CrvObject, crv_object, G_TYPE_INITIALLY_UNOWNED)

static GMutex name_counts_lock;
static GHashTable *name_counts; /* prefix -> count */

gchar *
_crv_object_make_default_name (const gchar *prefix)
{
  g_mutex_lock (&name_counts_lock);
  if (name_counts == NULL)
    name_counts = g_hash_table_new_full (g_str_hash, g_str_equal, g_free, NULL);
  /* An unknown prefix looks up as NULL, which reads as 0, so "queue" gives "queue0" first and
     "queue1" next. */
  guint count = GPOINTER_TO_UINT (g_hash_table_lookup (name_counts, prefix));
  /* For a known prefix the table keeps its old key and frees the new duplicate with g_free, so the
     copy does not leak. */
  g_hash_table_insert (name_counts, g_strdup (prefix), GUINT_TO_POINTER (count + 1));
  g_mutex_unlock (&name_counts_lock);

  /* "mpeg2" + 0 would read as "mpeg20": a dash keeps the counter apart */
  gsize len = strlen (prefix);
  gboolean ends_in_digit = len > 0 && g_ascii_isdigit (prefix[len - 1]);
  return g_strdup_printf ("%s%s%u", prefix, ends_in_digit ? "-" : "", count);
}

/* Derives the prefix from the type name: CrvPipeline loses "Crv", is lowered to "pipeline" and
   becomes "pipeline0" the first time. Type names without "Crv" are used whole. */
static gchar *
default_name_for (CrvObject *object)
{
  const gchar *type_name = G_OBJECT_TYPE_NAME (object);
  if (g_str_has_prefix (type_name, "Crv"))
    type_name += 3;
  gchar *prefix = g_ascii_strdown (type_name, -1);
  gchar *name = _crv_object_make_default_name (prefix);
  g_free (prefix);
  return name;
}

gpointer
crv_object_ref (gpointer object)
{
  g_return_val_if_fail (object != NULL, NULL);
  return g_object_ref (object);
}

void
crv_object_unref (gpointer object)
{
  g_return_if_fail (object != NULL);
  g_object_unref (object);
}

gpointer
crv_object_ref_sink (gpointer object)
{
  g_return_val_if_fail (object != NULL, NULL);
  return g_object_ref_sink (object);
}

gboolean
crv_object_replace (CrvObject **oldobj, CrvObject *newobj)
{
  g_return_val_if_fail (oldobj != NULL, FALSE);
  if (*oldobj == newobj)
    return FALSE;
  /* The new object is referenced before the old one is released, in case the old one holds the
     last other reference to it. */
  if (newobj)
    g_object_ref (newobj);
  CrvObject *old = g_atomic_pointer_exchange (oldobj, newobj);
  if (old)
    g_object_unref (old);
  return TRUE;
}

/* Refuses to rename an object that has a parent. A NULL name asks for a generated one, which is
   also what happens at creation without a name, since "name" is a construct property with NULL as
   default. */
gboolean
crv_object_set_name (CrvObject *object, const gchar *name)
{
  g_return_val_if_fail (CRV_IS_OBJECT (object), FALSE);

  CRV_OBJECT_LOCK (object);
  if (object->parent != NULL) {
    CRV_OBJECT_UNLOCK (object);
    return FALSE;
  }
  CRV_OBJECT_UNLOCK (object);

  gchar *new_name = name ? g_strdup (name) : default_name_for (object);
  CRV_OBJECT_LOCK (object);
  g_free (object->name);
  object->name = new_name;
  CRV_OBJECT_UNLOCK (object);
  /* Sent after unlocking: the relay in crv_object_dispatch_properties_changed calls
     crv_object_get_parent, which locks this object again, and a GMutex is not recursive. */
  g_object_notify_by_pspec (G_OBJECT (object), properties[PROP_NAME]);
  return TRUE;
}

gchar *
crv_object_get_name (CrvObject *object)
{
  g_return_val_if_fail (CRV_IS_OBJECT (object), NULL);
  CRV_OBJECT_LOCK (object);
  gchar *name = g_strdup (object->name);
  CRV_OBJECT_UNLOCK (object);
  return name;
}

/* The walk starts at the object itself, so an object counts as its own ancestor. */
gboolean
crv_object_has_as_ancestor (CrvObject *object, CrvObject *ancestor)
{
  g_return_val_if_fail (CRV_IS_OBJECT (object), FALSE);
  g_return_val_if_fail (CRV_IS_OBJECT (ancestor), FALSE);

  CrvObject *current = g_object_ref (object);
  while (current) {
    if (current == ancestor) {
      g_object_unref (current);
      return TRUE;
    }
    CrvObject *parent = crv_object_get_parent (current);
    g_object_unref (current);
    current = parent;
  }
  return FALSE;
}

/* Looks at the direct parent only. Passing NULL asks whether the object has no parent. */
gboolean
crv_object_has_as_parent (CrvObject *object, CrvObject *parent)
{
  g_return_val_if_fail (CRV_IS_OBJECT (object), FALSE);
  CRV_OBJECT_LOCK (object);
  gboolean result = object->parent == parent;
  CRV_OBJECT_UNLOCK (object);
  return result;
}

gboolean
crv_object_set_parent (CrvObject *object, CrvObject *parent)
{
  g_return_val_if_fail (CRV_IS_OBJECT (object), FALSE);
  g_return_val_if_fail (CRV_IS_OBJECT (parent), FALSE);
  g_return_val_if_fail (object != parent, FALSE);

  /* Prevents loops: if A is the parent of B, giving A the parent B would make each walk up the
     chain endless. */
  if (crv_object_has_as_ancestor (parent, object))
    return FALSE;

  CRV_OBJECT_LOCK (object);
  if (object->parent != NULL) {
    CRV_OBJECT_UNLOCK (object);
    return FALSE;
  }
  object->parent = parent; /* the child holds no reference on its parent */
  /* A floating reference becomes the parent's; an object that is already owned gets an additional
     one. crv_object_unparent releases it. */
  g_object_ref_sink (object);
  CRV_OBJECT_UNLOCK (object);

  g_object_notify_by_pspec (G_OBJECT (object), properties[PROP_PARENT]);
  return TRUE;
}

CrvObject *
crv_object_get_parent (CrvObject *object)
{
  g_return_val_if_fail (CRV_IS_OBJECT (object), NULL);
  CRV_OBJECT_LOCK (object);
  /* The reference is taken under the lock, so crv_object_unparent cannot clear the pointer between
     the test and its use. */
  CrvObject *parent = object->parent ? g_object_ref (object->parent) : NULL;
  CRV_OBJECT_UNLOCK (object);
  return parent;
}

void
crv_object_unparent (CrvObject *object)
{
  g_return_if_fail (CRV_IS_OBJECT (object));
  CRV_OBJECT_LOCK (object);
  if (object->parent == NULL) {
    CRV_OBJECT_UNLOCK (object);
    return;
  }
  object->parent = NULL;
  CRV_OBJECT_UNLOCK (object);
  /* The parent is already cleared, so the relay ends at this object and does not reach the former
     parent. It must come before the unref, which may free the object. */
  g_object_notify_by_pspec (G_OBJECT (object), properties[PROP_PARENT]);
  g_object_unref (object);
}

gchar *
crv_object_get_path_string (CrvObject *object)
{
  g_return_val_if_fail (CRV_IS_OBJECT (object), NULL);

  /* Climbing while prepending puts the topmost object first. Each component adds its own class's
     separator and then its name, so "b" inside "a" gives "/a/b" with the default separator. The
     list owns the references until the path is done. */
  GSList *chain = NULL;
  CrvObject *current = g_object_ref (object);
  while (current) {
    chain = g_slist_prepend (chain, current);
    current = crv_object_get_parent (current);
  }

  GString *path = g_string_new (NULL);
  for (GSList *l = chain; l; l = l->next) {
    CrvObject *component = l->data;
    gchar *name = crv_object_get_name (component);
    g_string_append (path, CRV_OBJECT_GET_CLASS (component)->path_string_separator);
    g_string_append (path, name ? name : "");
    g_free (name);
  }
  g_slist_free_full (chain, g_object_unref);
  return g_string_free (path, FALSE);
}

/* Every property change is told to the object and to each of its ancestors
 * as "deep-notify::<property>". */
static void
crv_object_dispatch_properties_changed (GObject *object, guint n_pspecs, GParamSpec **pspecs)
{
  G_OBJECT_CLASS (crv_object_parent_class)->dispatch_properties_changed (object, n_pspecs, pspecs);

  CrvObject *current = g_object_ref (CRV_OBJECT (object));
  while (current) {
    /* The object that changed is passed along at each level, so a handler on an ancestor can tell
       whose property it was. */
    for (guint i = 0; i < n_pspecs; i++)
      g_signal_emit (current, signals[DEEP_NOTIFY], g_param_spec_get_name_quark (pspecs[i]),
          object, pspecs[i]);
    CrvObject *parent = crv_object_get_parent (current);
    g_object_unref (current);
    current = parent;
  }
}

static void
crv_object_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  switch (prop_id) {
    case PROP_NAME:
      crv_object_set_name (CRV_OBJECT (object), g_value_get_string (value));
      break;
    case PROP_PARENT:
      crv_object_set_parent (CRV_OBJECT (object), g_value_get_object (value));
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
}

static void
crv_object_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  CrvObject *self = CRV_OBJECT (object);
  switch (prop_id) {
    case PROP_NAME:
      /* The getter already returns a copy, which the value takes over; setting it the usual way
         would copy again and leak this one. The same goes for the parent's reference below. */
      g_value_take_string (value, crv_object_get_name (self));
      break;
    case PROP_PARENT:
      g_value_take_object (value, crv_object_get_parent (self));
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
  }
}

static void
crv_object_constructed (GObject *object)
{
  CrvObject *self = CRV_OBJECT (object);
  /* Catches an object whose name is still unset after the construct properties have been applied. */
  if (self->name == NULL)
    self->name = default_name_for (self);
  CRV_OBJECT_FLAG_SET (self, CRV_OBJECT_FLAG_CONSTRUCTED);
  G_OBJECT_CLASS (crv_object_parent_class)->constructed (object);
}

static void
crv_object_finalize (GObject *object)
{
  CrvObject *self = CRV_OBJECT (object);
  g_free (self->name);
  g_mutex_clear (&self->lock);
  G_OBJECT_CLASS (crv_object_parent_class)->finalize (object);
}

static void
crv_object_class_init (CrvObjectClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  gobject_class->set_property = crv_object_set_property;
  gobject_class->get_property = crv_object_get_property;
  gobject_class->constructed = crv_object_constructed;
  gobject_class->finalize = crv_object_finalize;
  gobject_class->dispatch_properties_changed = crv_object_dispatch_properties_changed;
  klass->path_string_separator = "/";

  properties[PROP_NAME] = g_param_spec_string ("name", "Name", "The name of the object",
      NULL, G_PARAM_READWRITE | G_PARAM_CONSTRUCT | G_PARAM_STATIC_STRINGS);
  properties[PROP_PARENT] = g_param_spec_object ("parent", "Parent", "The parent of the object",
      CRV_TYPE_OBJECT, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_properties (gobject_class, N_PROPS, properties);

  /* The signal is detailed by property name, so a handler on "deep-notify::name" hears only name
     changes, and one without a detail hears them all. */
  signals[DEEP_NOTIFY] = g_signal_new ("deep-notify", G_TYPE_FROM_CLASS (klass),
      G_SIGNAL_RUN_FIRST | G_SIGNAL_NO_RECURSE | G_SIGNAL_DETAILED | G_SIGNAL_NO_HOOKS,
      G_STRUCT_OFFSET (CrvObjectClass, deep_notify), NULL, NULL, NULL,
      G_TYPE_NONE, 2, CRV_TYPE_OBJECT, G_TYPE_PARAM);
}

static void
crv_object_init (CrvObject *self)
{
  g_mutex_init (&self->lock);
}
