/* Error domains. */
#include "corvane/corvane.h"

/* Defines the quark functions that mark a GError as core, library, resource or stream. */
G_DEFINE_QUARK (crv-core-error-quark, crv_core_error)
G_DEFINE_QUARK (crv-library-error-quark, crv_library_error)
G_DEFINE_QUARK (crv-resource-error-quark, crv_resource_error)
G_DEFINE_QUARK (crv-stream-error-quark, crv_stream_error)
