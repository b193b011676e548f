/* The elements of the "coreelements" plugin: their types and the property
 * ids that the running side reads from their property stores. */
#pragma once

#include <corvane/corvane.h>
#include <corvane/crvpropstore.h>

G_BEGIN_DECLS

/* Every element of the plugin keeps its settings in a property store; the
 * element's pads are made in its init from the class's templates. */
typedef struct {
  CrvElement parent;
  CrvPropStore props;
  CrvPad *sinkpad;
  CrvPad *srcpad;
} CrvCoreElement;

typedef struct {
  CrvElementClass parent_class;
} CrvCoreElementClass;

GType crv_fake_src_get_type (void);
GType crv_fake_sink_get_type (void);
GType crv_file_src_get_type (void);
GType crv_file_sink_get_type (void);
GType crv_identity_get_type (void);
GType crv_caps_filter_get_type (void);
GType crv_queue_get_type (void);
GType crv_tee_get_type (void);
GType crv_type_find_element_get_type (void);

enum { CRV_FAKE_SRC_PROP_NUM_BUFFERS = 1, CRV_FAKE_SRC_PROP_SIZEMAX, CRV_FAKE_SRC_PROP_IS_LIVE,
  CRV_FAKE_SRC_PROP_SILENT, CRV_FAKE_SRC_PROP_SIGNAL_HANDOFFS, CRV_FAKE_SRC_PROP_FORMAT, CRV_FAKE_SRC_N_PROPS };
enum { CRV_FAKE_SINK_PROP_SILENT = 1, CRV_FAKE_SINK_PROP_SYNC, CRV_FAKE_SINK_PROP_ASYNC,
  CRV_FAKE_SINK_PROP_NUM_BUFFERS, CRV_FAKE_SINK_PROP_SIGNAL_HANDOFFS, CRV_FAKE_SINK_PROP_DUMP,
  CRV_FAKE_SINK_PROP_LAST_MESSAGE, CRV_FAKE_SINK_N_PROPS };
enum { CRV_FILE_SRC_PROP_LOCATION = 1, CRV_FILE_SRC_PROP_BLOCKSIZE, CRV_FILE_SRC_N_PROPS };
enum { CRV_FILE_SINK_PROP_LOCATION = 1, CRV_FILE_SINK_PROP_APPEND, CRV_FILE_SINK_N_PROPS };
enum { CRV_IDENTITY_PROP_SILENT = 1, CRV_IDENTITY_PROP_SYNC, CRV_IDENTITY_PROP_ERROR_AFTER,
  CRV_IDENTITY_PROP_EOS_AFTER, CRV_IDENTITY_PROP_SLEEP_TIME, CRV_IDENTITY_PROP_DUMP,
  CRV_IDENTITY_PROP_SIGNAL_HANDOFFS, CRV_IDENTITY_N_PROPS };
enum { CRV_CAPS_FILTER_PROP_CAPS = 1, CRV_CAPS_FILTER_N_PROPS };
enum { CRV_QUEUE_PROP_MAX_SIZE_BUFFERS = 1, CRV_QUEUE_PROP_MAX_SIZE_BYTES, CRV_QUEUE_PROP_MAX_SIZE_TIME,
  CRV_QUEUE_PROP_LEAKY, CRV_QUEUE_PROP_CURRENT_LEVEL_BUFFERS, CRV_QUEUE_PROP_SILENT, CRV_QUEUE_N_PROPS };
enum { CRV_TEE_PROP_NUM_SRC_PADS = 1, CRV_TEE_PROP_ALLOW_NOT_LINKED, CRV_TEE_N_PROPS };
enum { CRV_TYPE_FIND_PROP_CAPS = 1, CRV_TYPE_FIND_PROP_MINIMUM, CRV_TYPE_FIND_PROP_FORCE_CAPS, CRV_TYPE_FIND_N_PROPS };

typedef enum { CRV_QUEUE_NO_LEAK = 0, CRV_QUEUE_LEAK_UPSTREAM = 1, CRV_QUEUE_LEAK_DOWNSTREAM = 2 } CrvQueueLeaky;

/* Shared handlers of the plugin's classes. */
/* The class side every element of the plugin shares: properties kept in
 * the store, the pad templates (either may be NULL) and the metadata. */
void crv_core_element_class_setup (gpointer klass, GParamSpec **specs, guint n_specs, CrvStaticPadTemplate *sink,
    CrvStaticPadTemplate *src, const gchar *longname, const gchar *classification, const gchar *description);
void crv_core_element_setup (CrvCoreElement *self, GParamSpec **specs, guint n_specs);
/* Their running behaviour (coreelements-run.c). */
void crv_core_element_run_class_init (GObjectClass *klass);
void crv_core_element_run_init (CrvCoreElement *self);
#define CRV_CORE_ELEMENT(obj) ((CrvCoreElement *) (obj))
#define CRV_CORE_PROP(obj, id) crv_prop_store_peek (&CRV_CORE_ELEMENT (obj)->props, (id))

G_END_DECLS
