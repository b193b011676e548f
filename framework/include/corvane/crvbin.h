/* CrvBin: an element that holds other elements: the type, children
 * management and the virtual methods that subclasses override. */
#pragma once

#include <corvane/crvelement.h>

G_BEGIN_DECLS

#define CRV_TYPE_BIN (crv_bin_get_type ())
#define CRV_BIN(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_BIN, CrvBin))
#define CRV_BIN_CLASS(klass) (G_TYPE_CHECK_CLASS_CAST ((klass), CRV_TYPE_BIN, CrvBinClass))
#define CRV_IS_BIN(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_BIN))
#define CRV_IS_BIN_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE ((klass), CRV_TYPE_BIN))
#define CRV_BIN_GET_CLASS(obj) (G_TYPE_INSTANCE_GET_CLASS ((obj), CRV_TYPE_BIN, CrvBinClass))
#define CRV_BIN_CAST(obj) ((CrvBin *) (obj))

typedef enum {
  CRV_BIN_FLAG_NO_RESYNC = (CRV_ELEMENT_FLAG_LAST << 0),
  CRV_BIN_FLAG_STREAMS_AWARE = (CRV_ELEMENT_FLAG_LAST << 1),
  CRV_BIN_FLAG_LAST = (CRV_ELEMENT_FLAG_LAST << 5)
} CrvBinFlags;

struct _CrvBin {
  CrvElement element;

  /*< public >*/ /* with the object lock */
  gint numchildren;
  GList *children; /* in the order added */
  guint32 children_cookie;

  CrvBus *child_bus;
  GList *messages;

  gboolean polling;
  gboolean state_dirty;
  gboolean clock_dirty;
  CrvClock *provided_clock;
  CrvElement *clock_provider;

  /*< private >*/
  gpointer _crv_reserved[8];
};

struct _CrvBinClass {
  CrvElementClass parent_class;

  /* signals */
  void (*element_added) (CrvBin *bin, CrvElement *child);
  void (*element_removed) (CrvBin *bin, CrvElement *child);
  void (*deep_element_added) (CrvBin *bin, CrvBin *sub_bin, CrvElement *child);
  void (*deep_element_removed) (CrvBin *bin, CrvBin *sub_bin, CrvElement *child);
  gboolean (*do_latency) (CrvBin *bin);

  /* virtual methods */
  gboolean (*add_element) (CrvBin *bin, CrvElement *element);
  gboolean (*remove_element) (CrvBin *bin, CrvElement *element);
  void (*handle_message) (CrvBin *bin, CrvMessage *message);

  /*< private >*/
  gpointer _crv_reserved[8];
};

#define CRV_BIN_NUMCHILDREN(bin) (CRV_BIN_CAST (bin)->numchildren)
#define CRV_BIN_CHILDREN(bin) (CRV_BIN_CAST (bin)->children)
#define CRV_BIN_CHILDREN_COOKIE(bin) (CRV_BIN_CAST (bin)->children_cookie)

GType crv_bin_get_type (void);

CrvElement *crv_bin_new (const gchar *name);

/* Takes the floating reference of element; FALSE when it has a parent or
 * the bin has a child of that name. */
gboolean crv_bin_add (CrvBin *bin, CrvElement *element);
void crv_bin_add_many (CrvBin *bin, CrvElement *element_1, ...) G_GNUC_NULL_TERMINATED;
gboolean crv_bin_remove (CrvBin *bin, CrvElement *element);
void crv_bin_remove_many (CrvBin *bin, CrvElement *element_1, ...) G_GNUC_NULL_TERMINATED;

/* New references, or NULL. */
CrvElement *crv_bin_get_by_name (CrvBin *bin, const gchar *name);
/* The number of direct children, and the n-th of them (a new reference,
 * or NULL past the end), in the bin's order. */
guint crv_bin_get_children_count (CrvBin *bin);
CrvElement *crv_bin_get_nth_child (CrvBin *bin, guint n);
/* Only among the direct children. */
CrvElement *crv_bin_get_by_name_direct (CrvBin *bin, const gchar *name);
CrvElement *crv_bin_get_by_name_recurse_up (CrvBin *bin, const gchar *name);
CrvElement *crv_bin_get_by_interface (CrvBin *bin, GType iface);

/* New lists of new references (free with g_list_free_full and
 * crv_object_unref). Children in the bin's order; the recursive lists put a
 * bin's children before the bin's later siblings' children. */
GList *crv_bin_list_children (CrvBin *bin);
GList *crv_bin_list_recurse (CrvBin *bin);
GList *crv_bin_list_sinks (CrvBin *bin);
GList *crv_bin_list_sources (CrvBin *bin);
GList *crv_bin_list_all_by_element_factory_name (CrvBin *bin, const gchar *factory_name);

G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvBin, crv_object_unref)

G_END_DECLS
