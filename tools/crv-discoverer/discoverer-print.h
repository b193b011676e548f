/* The result printer of crv-discoverer-1.0. */
#pragma once

#include <corvane/pbutils/pbutils.h>

typedef struct {
  gboolean verbose;
  gboolean print_toc;
} DiscovererPrintOptions;

/* info may be NULL: the error says why. */
void discoverer_print_result (const DiscovererPrintOptions *options, CrvDiscovererInfo *info, const GError *error);
