/* Machine-readable lines for automatic plugin installers. */

#ifndef INSPECT_INSTALL_H
#define INSPECT_INSTALL_H

#include <corvane/corvane.h>

/* "element-", "urisink-"/"urisource-" and codec lines of the plugin's elements. */
void print_install_info_for_plugin (CrvPlugin *plugin);

/* "decoder-" or "encoder-" lines of a codec-like element factory. */
void print_plugin_automatic_install_info_codecs (CrvElementFactory *factory);

#endif /* INSPECT_INSTALL_H */
