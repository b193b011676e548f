/* CrvDevice: what it says of itself is fixed when it is made, so readers
 * need no lock; the device messages that carry it. */
#include "crv-private.h"

#include <corvane/crvdevice.h>

/* Holds a device's description, hands out copies or references of it, and builds and takes apart
   the bus messages that name a device. The description enters through construct-only properties,
   which GObject sets after instance init, and then stays as it is until finalize. Creating or
   reconfiguring an element is left to the subclass through class function pointers. Each message
   constructor puts the device into a structure field that the matching parse function reads back,
   so both sides have to agree on the message type and the field names. */
struct _CrvDevicePrivate {
  gchar *display_name;
  /* One string with "/" between the classes, as in "Audio/Source"; the class checks split it on
     each call. */
  gchar *device_class;
  CrvCaps *caps;
  CrvStructure *properties;
};

enum { PROP_0, PROP_DISPLAY_NAME, PROP_DEVICE_CLASS, PROP_CAPS, PROP_PROPERTIES };

/* Also generates crv_device_parent_class and crv_device_get_instance_private, which finalize and
   init use. */
G_DEFINE_TYPE_WITH_PRIVATE (CrvDevice, crv_device, CRV_TYPE_OBJECT)

static void
crv_device_finalize (GObject *object)
{
  CrvDevicePrivate *priv = CRV_DEVICE (object)->priv;
  g_free (priv->display_name);
  g_free (priv->device_class);
  /* Caps and properties may be NULL, and g_clear_pointer skips the free function then; g_free
     takes NULL by itself. */
  g_clear_pointer (&priv->caps, crv_caps_unref);
  g_clear_pointer (&priv->properties, crv_structure_free);
  /* The parent goes last, because its finalize ends the instance's life and priv with it. */
  G_OBJECT_CLASS (crv_device_parent_class)->finalize (object);
}

/* Every property is construct-only, so each case runs once, on a zeroed field. That is why no old
   value is freed here; a property made writable later would have to free it first. */
static void
crv_device_set_property (GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  CrvDevicePrivate *priv = CRV_DEVICE (object)->priv;
  switch (id) {
    case PROP_DISPLAY_NAME:
      priv->display_name = g_value_dup_string (value);
      break;
    case PROP_DEVICE_CLASS:
      priv->device_class = g_value_dup_string (value);
      break;
    case PROP_CAPS:
      priv->caps = g_value_dup_boxed (value);
      break;
    case PROP_PROPERTIES:
      priv->properties = g_value_dup_boxed (value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
  }
}

/* The value receives its own copy of strings and boxed types, so priv stays the owner of what it
   holds. */
static void
crv_device_get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  CrvDevicePrivate *priv = CRV_DEVICE (object)->priv;
  switch (id) {
    case PROP_DISPLAY_NAME:
      g_value_set_string (value, priv->display_name);
      break;
    case PROP_DEVICE_CLASS:
      g_value_set_string (value, priv->device_class);
      break;
    case PROP_CAPS:
      g_value_set_boxed (value, priv->caps);
      break;
    case PROP_PROPERTIES:
      g_value_set_boxed (value, priv->properties);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
  }
}

static void
crv_device_class_init (CrvDeviceClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  /* G_PARAM_CONSTRUCT_ONLY is what keeps the description fixed and the getters free of locks.
     G_PARAM_STATIC_STRINGS lets GObject keep the literals below without copying them. */
  const GParamFlags flags = G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS;

  /* The property functions have to be in place before the installs, since GObject refuses a
     readable or writable property on a class without them. */
  gobject_class->finalize = crv_device_finalize;
  gobject_class->set_property = crv_device_set_property;
  gobject_class->get_property = crv_device_get_property;
  g_object_class_install_property (gobject_class, PROP_DISPLAY_NAME,
      g_param_spec_string ("display-name", "Display Name", "The user-friendly name of the device", "", flags));
  g_object_class_install_property (gobject_class, PROP_DEVICE_CLASS,
      g_param_spec_string ("device-class", "Device Class", "The classes of the device, \"/\"-separated", "", flags));
  g_object_class_install_property (gobject_class, PROP_CAPS,
      g_param_spec_boxed ("caps", "Device Caps", "The caps the device can produce or consume", CRV_TYPE_CAPS, flags));
  g_object_class_install_property (gobject_class, PROP_PROPERTIES,
      g_param_spec_boxed ("properties", "Properties", "Extra properties of the device", CRV_TYPE_STRUCTURE, flags));
}

/* Runs before the construct properties are set, so set_property already finds priv. */
static void
crv_device_init (CrvDevice *device)
{
  device->priv = crv_device_get_instance_private (device);
}

/* The caller gets a reference to release, or NULL for a device without caps. */
CrvCaps *
crv_device_get_caps (CrvDevice *device)
{
  g_return_val_if_fail (CRV_IS_DEVICE (device), NULL);
  return device->priv->caps ? crv_caps_ref (device->priv->caps) : NULL;
}

/* A name given as NULL comes back as an empty string, so NULL means only that the argument was no
   device. The caller frees the result. */
gchar *
crv_device_get_display_name (CrvDevice *device)
{
  g_return_val_if_fail (CRV_IS_DEVICE (device), NULL);
  return g_strdup (device->priv->display_name ? device->priv->display_name : "");
}

gchar *
crv_device_get_device_class (CrvDevice *device)
{
  g_return_val_if_fail (CRV_IS_DEVICE (device), NULL);
  return g_strdup (device->priv->device_class ? device->priv->device_class : "");
}

/* Hands out a copy to be freed by the caller, so changes to it don't reach the device. NULL when
   there are no properties. */
CrvStructure *
crv_device_get_properties (CrvDevice *device)
{
  g_return_val_if_fail (CRV_IS_DEVICE (device), NULL);
  return device->priv->properties ? crv_structure_copy (device->priv->properties) : NULL;
}

/* TRUE when each wanted class is among the device's own, in whatever order. A NULL list asks for
   nothing and matches; the monitor passes one for filters without classes. */
gboolean
crv_device_has_classesv (CrvDevice *device, gchar **classes)
{
  g_return_val_if_fail (CRV_IS_DEVICE (device), FALSE);
  if (classes == NULL)
    return TRUE;
  gchar **have = g_strsplit (device->priv->device_class ? device->priv->device_class : "", "/", -1);
  gboolean all = TRUE;
  /* Whole words are compared: "Audio" is not found in "AudioSource". Empty pieces, as left by
     "Audio//Source", are passed over, and the loop ends at the first class that is missing. */
  for (gchar **want = classes; *want && all; want++)
    all = **want == '\0' || g_strv_contains ((const gchar *const *) have, *want);
  g_strfreev (have);
  return all;
}

/* Splits the string and asks the list variant: for a device of class "Source/Audio", both
   "Audio/Source" and "Audio" give TRUE, while "Audio/Sink" gives FALSE. */
gboolean
crv_device_has_classes (CrvDevice *device, const gchar *classes)
{
  g_return_val_if_fail (CRV_IS_DEVICE (device), FALSE);
  if (classes == NULL)
    return TRUE;
  gchar **want = g_strsplit (classes, "/", -1);
  gboolean all = crv_device_has_classesv (device, want);
  g_strfreev (want);
  return all;
}

/* A subclass that doesn't set the function yields NULL, so callers must expect no element. */
CrvElement *
crv_device_create_element (CrvDevice *device, const gchar *name)
{
  g_return_val_if_fail (CRV_IS_DEVICE (device), NULL);
  CrvDeviceClass *klass = CRV_DEVICE_GET_CLASS (device);
  return klass->create_element ? klass->create_element (device, name) : NULL;
}

/* FALSE also stands for a subclass that offers no reconfiguring. */
gboolean
crv_device_reconfigure_element (CrvDevice *device, CrvElement *element)
{
  g_return_val_if_fail (CRV_IS_DEVICE (device), FALSE);
  CrvDeviceClass *klass = CRV_DEVICE_GET_CLASS (device);
  return klass->reconfigure_element ? klass->reconfigure_element (device, element) : FALSE;
}

/* ---- messages ---------------------------------------------------------- */

static CrvMessage *
new_device_message (CrvMessageType type, CrvObject *src, const gchar *name, CrvDevice *device,
    CrvDevice *changed_device)
{
  g_return_val_if_fail (CRV_IS_DEVICE (device), NULL);
  CrvStructure *structure = crv_structure_new (name, "device", CRV_TYPE_DEVICE, device, NULL);
  /* Only a changed message carries the second field; the others pass NULL and leave it out. */
  if (changed_device)
    crv_structure_set (structure, "changed-device", CRV_TYPE_DEVICE, changed_device, NULL);
  return crv_message_new_custom (type, src, structure);
}

CrvMessage *
crv_message_new_device_added (CrvObject *src, CrvDevice *device)
{
  return new_device_message (CRV_MESSAGE_DEVICE_ADDED, src, "CrvMessageDeviceAdded", device, NULL);
}

CrvMessage *
crv_message_new_device_removed (CrvObject *src, CrvDevice *device)
{
  return new_device_message (CRV_MESSAGE_DEVICE_REMOVED, src, "CrvMessageDeviceRemoved", device, NULL);
}

CrvMessage *
crv_message_new_device_changed (CrvObject *src, CrvDevice *device, CrvDevice *changed_device)
{
  /* Checked here because new_device_message takes NULL as "no second device" and would build the
     message without the field. */
  g_return_val_if_fail (CRV_IS_DEVICE (changed_device), NULL);
  return new_device_message (CRV_MESSAGE_DEVICE_CHANGED, src, "CrvMessageDeviceChanged", device, changed_device);
}

/* Stores a new reference for the caller to release, or NULL when the field is missing. A NULL
   target skips the field, so a caller can ask for just one of two devices. */
static void
parse_device_field (CrvMessage *message, const gchar *field, CrvDevice **device)
{
  if (device == NULL)
    return;
  const GValue *value = crv_structure_get_value (crv_message_get_structure (message), field);
  *device = value ? g_value_dup_object (value) : NULL;
}

/* With a message of another type the target is left untouched, so callers should set it to NULL
   beforehand. */
void
crv_message_parse_device_added (CrvMessage *message, CrvDevice **device)
{
  g_return_if_fail (message && CRV_MESSAGE_TYPE (message) == CRV_MESSAGE_DEVICE_ADDED);
  parse_device_field (message, "device", device);
}

void
crv_message_parse_device_removed (CrvMessage *message, CrvDevice **device)
{
  g_return_if_fail (message && CRV_MESSAGE_TYPE (message) == CRV_MESSAGE_DEVICE_REMOVED);
  parse_device_field (message, "device", device);
}

/* Either target may be NULL; the monitor reads only "device" this way. */
void
crv_message_parse_device_changed (CrvMessage *message, CrvDevice **device, CrvDevice **changed_device)
{
  g_return_if_fail (message && CRV_MESSAGE_TYPE (message) == CRV_MESSAGE_DEVICE_CHANGED);
  parse_device_field (message, "device", device);
  parse_device_field (message, "changed-device", changed_device);
}
