/* Plugin, type finder and tracer displays, and the documentation rule. */

#ifndef INSPECT_PLUGIN_H
#define INSPECT_PLUGIN_H

#include <corvane/corvane.h>

/* Base address of the framework's online documentation. */
const gchar *inspect_documentation_base (void);

/* Whether the plugin's features have pages in the online documentation. */
gboolean inspect_plugin_is_documented (CrvPlugin *plugin);

void print_plugin_block (CrvPlugin *plugin);
void print_plugin_messages (CrvPlugin *plugin);
void print_plugin_feature_list (CrvPlugin *plugin);

/* 0, or -1 when the factory cannot be shown. */
gint show_typefind_details (CrvTypeFindFactory *factory, gboolean with_names);
gint show_tracer_details (CrvTracerFactory *factory, gboolean with_names);

#endif /* INSPECT_PLUGIN_H */
