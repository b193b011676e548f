/* MOXTimelineElement: a named stretch of a timeline. */
#include "mox-private.h"

/* Holds the name and the three times that elements of a timeline have in common, as private data
   behind accessors and GObject properties. Writing a property goes through the public setters, so
   both ways in follow the same rules, while reading a property takes the private fields directly.
   An element gets a default name during construction if it has none by then, so code that runs
   later can count on a name being there. */
typedef struct {
  gchar *name;
  CrvClockTime start, inpoint, duration;
} MOXTimelineElementPrivate;

/* GObject reserves property id 0, so PROP_0 only fills that slot and properties[0] stays NULL. */
enum { PROP_0, PROP_NAME, PROP_START, PROP_INPOINT, PROP_DURATION, N_PROPS };
static GParamSpec *properties[N_PROPS];

/* Being initially unowned, a new element starts with a floating reference that its first owner is
   to sink. */
G_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE (MOXTimelineElement, mox_timeline_element, G_TYPE_INITIALLY_UNOWNED)

static void
mox_timeline_element_set_property (GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  MOXTimelineElement *self = MOX_TIMELINE_ELEMENT (object);
  switch (id) {
    case PROP_NAME: mox_timeline_element_set_name (self, g_value_get_string (value)); break;
    case PROP_START: mox_timeline_element_set_start (self, g_value_get_uint64 (value)); break;
    case PROP_INPOINT: mox_timeline_element_set_inpoint (self, g_value_get_uint64 (value)); break;
    case PROP_DURATION: mox_timeline_element_set_duration (self, g_value_get_uint64 (value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
  }
}

static void
mox_timeline_element_get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  MOXTimelineElementPrivate *priv = mox_timeline_element_get_instance_private (MOX_TIMELINE_ELEMENT (object));
  switch (id) {
    case PROP_NAME: g_value_set_string (value, priv->name); break;
    case PROP_START: g_value_set_uint64 (value, priv->start); break;
    case PROP_INPOINT: g_value_set_uint64 (value, priv->inpoint); break;
    case PROP_DURATION: g_value_set_uint64 (value, priv->duration); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
  }
}

static void
mox_timeline_element_finalize (GObject *object)
{
  MOXTimelineElementPrivate *priv = mox_timeline_element_get_instance_private (MOX_TIMELINE_ELEMENT (object));
  g_free (priv->name);
  G_OBJECT_CLASS (mox_timeline_element_parent_class)->finalize (object);
}

/* Default names count per type: "uriclip0", "testclip0", ... */
static gchar *
default_name (GObject *object)
{
  /* The counters are shared by the whole process, hence the lock around reading and raising them. */
  static GMutex lock;
  static GHashTable *counters;
  const gchar *type_name = G_OBJECT_TYPE_NAME (object);
  g_mutex_lock (&lock);
  if (counters == NULL)
    counters = g_hash_table_new (g_str_hash, g_str_equal);
  /* A type not seen before looks up as NULL, which reads as 0. The first MOXTestClip thus stores 1
     and is named "testclip0", the second stores 2 and is named "testclip1". */
  guint n = GPOINTER_TO_UINT (g_hash_table_lookup (counters, type_name));
  /* The table keeps the key pointer without copying it; an interned string stays valid for the
     life of the process. */
  g_hash_table_insert (counters, (gpointer) g_intern_string (type_name), GUINT_TO_POINTER (n + 1));
  g_mutex_unlock (&lock);
  gchar *lower = g_ascii_strdown (g_str_has_prefix (type_name, "MOX") ? type_name + 3 : type_name, -1);
  gchar *name = g_strdup_printf ("%s%u", lower, n);
  g_free (lower);
  return name;
}

static void
mox_timeline_element_constructed (GObject *object)
{
  MOXTimelineElementPrivate *priv = mox_timeline_element_get_instance_private (MOX_TIMELINE_ELEMENT (object));
  /* The name property is not a construct property, so GObject applies a name given to g_object_new
     after this point. Such an element first gets a default name, using up a number, and then has
     it replaced. */
  if (priv->name == NULL)
    priv->name = default_name (object);
  G_OBJECT_CLASS (mox_timeline_element_parent_class)->constructed (object);
}

static void
mox_timeline_element_class_init (MOXTimelineElementClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->set_property = mox_timeline_element_set_property;
  object_class->get_property = mox_timeline_element_get_property;
  object_class->finalize = mox_timeline_element_finalize;
  object_class->constructed = mox_timeline_element_constructed;
  properties[PROP_NAME] = g_param_spec_string ("name", "Name", "The element's name", NULL,
      G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  properties[PROP_START] = g_param_spec_uint64 ("start", "Start", "Where it begins in the timeline",
      0, G_MAXUINT64, 0, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  properties[PROP_INPOINT] = g_param_spec_uint64 ("in-point", "In-point", "Where it begins in its media",
      0, G_MAXUINT64, 0, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  properties[PROP_DURATION] = g_param_spec_uint64 ("duration", "Duration", "How long it lasts",
      0, G_MAXUINT64, 0, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_properties (object_class, N_PROPS, properties);
}

/* Empty because GObject zeroes the private data: the name starts as NULL, which constructed tests
   for, and the times start at 0. */
static void
mox_timeline_element_init (MOXTimelineElement *self)
{
}

/* The string belongs to the element and is valid only until the next successful
   mox_timeline_element_set_name. */
const gchar *
mox_timeline_element_get_name (MOXTimelineElement *self)
{
  g_return_val_if_fail (MOX_IS_TIMELINE_ELEMENT (self), NULL);
  MOXTimelineElementPrivate *priv = mox_timeline_element_get_instance_private (self);
  return priv->name;
}

gboolean
mox_timeline_element_set_name (MOXTimelineElement *self, const gchar *name)
{
  g_return_val_if_fail (MOX_IS_TIMELINE_ELEMENT (self), FALSE);
  MOXTimelineElementPrivate *priv = mox_timeline_element_get_instance_private (self);
  /* NULL is refused and the old name stays, so an element cannot lose its name this way. */
  if (name == NULL)
    return FALSE;
  g_free (priv->name);
  priv->name = g_strdup (name);
  return TRUE;
}

/* Makes a getter and a setter by pasting the field's name into theirs: start gives
   mox_timeline_element_get_start and mox_timeline_element_set_start. The setter notifies even if
   the value is unchanged, and it neither checks a time against the others nor adjusts them. */
#define TIME_ACCESSORS(field, property) \
  CrvClockTime mox_timeline_element_get_##field (MOXTimelineElement *self) \
  { \
    g_return_val_if_fail (MOX_IS_TIMELINE_ELEMENT (self), CRV_CLOCK_TIME_NONE); \
    return ((MOXTimelineElementPrivate *) mox_timeline_element_get_instance_private (self))->field; \
  } \
  void mox_timeline_element_set_##field (MOXTimelineElement *self, CrvClockTime value) \
  { \
    g_return_if_fail (MOX_IS_TIMELINE_ELEMENT (self)); \
    ((MOXTimelineElementPrivate *) mox_timeline_element_get_instance_private (self))->field = value; \
    g_object_notify_by_pspec (G_OBJECT (self), properties[property]); \
  }

TIME_ACCESSORS (start, PROP_START)
TIME_ACCESSORS (inpoint, PROP_INPOINT)
TIME_ACCESSORS (duration, PROP_DURATION)
