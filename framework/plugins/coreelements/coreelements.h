/* The elements of the "coreelements" plugin, one file each, and what their
 * classes share: the class set-up, properties kept in instance fields, the
 * ANY templates, the always pads of plain elements, the file URI handler. */
#pragma once

#include <corvane/corvane.h>

G_BEGIN_DECLS

GType crv_fake_src_get_type (void);
GType crv_fake_sink_get_type (void);
GType crv_file_src_get_type (void);
GType crv_file_sink_get_type (void);
GType crv_identity_get_type (void);
GType crv_caps_filter_get_type (void);
GType crv_queue_get_type (void);
GType crv_tee_get_type (void);
GType crv_type_find_element_get_type (void);

/* Always pads "sink" and "src" of any caps. */
extern CrvStaticPadTemplate crv_core_sink_template;
extern CrvStaticPadTemplate crv_core_src_template;

/* The class's templates (either may be NULL), its metadata, and the
 * generic property handlers: set, get and finalize read, write and free
 * the instance field bound to each property. The plugin's types are final,
 * so the finalize chains up to the class's parent. */
void crv_core_element_class_init (gpointer klass, CrvStaticPadTemplate *sink, CrvStaticPadTemplate *src,
    const gchar *longname, const gchar *classification, const gchar *description);
/* Installs pspec as prop_id, its value kept in the instance field at offset
 * (gboolean, gint for ints and enums, guint, guint64, gchar * or CrvCaps *)
 * and guarded by the object lock. */
void crv_core_element_bind_property (gpointer klass, guint prop_id, gsize offset, GParamSpec *pspec);
void crv_core_element_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec);
void crv_core_element_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec);
/* Frees the text and caps fields, for a class with a finalize of its own. */
void crv_core_element_clear_properties (GObject *object);
/* The always pads of the class's "sink" and "src" templates, added to the
 * element (a NULL slot is skipped). */
void crv_core_element_add_pads (CrvElement *element, CrvPad **sinkpad, CrvPad **srcpad);

/* The "file" URI handlers of filesrc and filesink, over their "location". */
void crv_core_file_src_uri_init (CrvUriHandlerInterface *iface);
void crv_core_file_sink_uri_init (CrvUriHandlerInterface *iface);
/* The element's location, a new text, or NULL. */
gchar *crv_core_file_location (CrvElement *element);
/* Closes *fd when open. */
void crv_core_file_close (gint *fd);
/* The text of a "last-message" about a buffer. */
gchar *crv_core_buffer_description (const gchar *what, CrvElement *element, CrvPad *pad, CrvBuffer *buffer);

G_END_DECLS
