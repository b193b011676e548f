/* CrvDevice: one capture or playback device as a provider sees it (a name,
 * "/"-separated classes, caps, a structure of properties), able to make the
 * element that uses it; and the bus messages that announce devices. */
#pragma once

#include <corvane/crvobject.h>
#include <corvane/crvmessage.h>

G_BEGIN_DECLS

#define CRV_TYPE_DEVICE (crv_device_get_type ())
#define CRV_DEVICE(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_DEVICE, CrvDevice))
#define CRV_IS_DEVICE(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_DEVICE))
#define CRV_DEVICE_CLASS(klass) (G_TYPE_CHECK_CLASS_CAST ((klass), CRV_TYPE_DEVICE, CrvDeviceClass))
#define CRV_DEVICE_GET_CLASS(obj) (G_TYPE_INSTANCE_GET_CLASS ((obj), CRV_TYPE_DEVICE, CrvDeviceClass))

typedef struct _CrvDevice CrvDevice;
typedef struct _CrvDeviceClass CrvDeviceClass;
typedef struct _CrvDevicePrivate CrvDevicePrivate;

struct _CrvDevice {
  CrvObject parent;
  /*< private >*/
  CrvDevicePrivate *priv;
  gpointer _crv_reserved[4];
};

struct _CrvDeviceClass {
  CrvObjectClass parent_class;
  /* A new floating element that uses the device, or NULL. */
  CrvElement *(*create_element) (CrvDevice *device, const gchar *name);
  /* Points an existing element at the device; FALSE when it cannot. */
  gboolean (*reconfigure_element) (CrvDevice *device, CrvElement *element);
  gpointer _crv_reserved[4];
};

GType crv_device_get_type (void);

/* Construct properties: "display-name", "device-class", "caps" and
 * "properties" (a CrvStructure), all read-only afterwards. */
CrvCaps *crv_device_get_caps (CrvDevice *device);
gchar *crv_device_get_display_name (CrvDevice *device);
gchar *crv_device_get_device_class (CrvDevice *device);
/* A copy, or NULL when the device has none; free with crv_structure_free. */
CrvStructure *crv_device_get_properties (CrvDevice *device);
/* classes: "/"-separated words that must all be among the device's. */
gboolean crv_device_has_classes (CrvDevice *device, const gchar *classes);
gboolean crv_device_has_classesv (CrvDevice *device, gchar **classes);
CrvElement *crv_device_create_element (CrvDevice *device, const gchar *name);
gboolean crv_device_reconfigure_element (CrvDevice *device, CrvElement *element);

/* Device messages hold the device; the parse functions give new references. */
CrvMessage *crv_message_new_device_added (CrvObject *src, CrvDevice *device);
CrvMessage *crv_message_new_device_removed (CrvObject *src, CrvDevice *device);
/* device: the device as it is now; changed_device: the one it replaces. */
CrvMessage *crv_message_new_device_changed (CrvObject *src, CrvDevice *device, CrvDevice *changed_device);
void crv_message_parse_device_added (CrvMessage *message, CrvDevice **device);
void crv_message_parse_device_removed (CrvMessage *message, CrvDevice **device);
void crv_message_parse_device_changed (CrvMessage *message, CrvDevice **device, CrvDevice **changed_device);

G_END_DECLS
