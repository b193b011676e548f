/* Empty defaults of the hooks through which the run-time files join the
 * element, bin, pipeline and pad types; their own definitions win at link
 * time. */
#include "crv-private.h"

#define WEAK __attribute__ ((weak))
#define EMPTY_HOOK(name, type) WEAK void name (type arg) { (void) arg; }

EMPTY_HOOK (_crv_element_class_init_dynamic, CrvElementClass *)
EMPTY_HOOK (_crv_element_init_dynamic, CrvElement *)
EMPTY_HOOK (_crv_element_dispose_dynamic, CrvElement *)
EMPTY_HOOK (_crv_element_finalize_dynamic, CrvElement *)
EMPTY_HOOK (_crv_bin_class_init_dynamic, CrvBinClass *)
EMPTY_HOOK (_crv_bin_init_dynamic, CrvBin *)
EMPTY_HOOK (_crv_bin_dispose_dynamic, CrvBin *)
EMPTY_HOOK (_crv_bin_finalize_dynamic, CrvBin *)
EMPTY_HOOK (_crv_pipeline_class_init_dynamic, CrvPipelineClass *)
EMPTY_HOOK (_crv_pipeline_init_dynamic, CrvPipeline *)
EMPTY_HOOK (_crv_pipeline_dispose_dynamic, CrvPipeline *)
EMPTY_HOOK (_crv_pipeline_finalize_dynamic, CrvPipeline *)
EMPTY_HOOK (_crv_pad_class_init_dynamic, CrvPadClass *)
EMPTY_HOOK (_crv_pad_init_dynamic, CrvPad *)
EMPTY_HOOK (_crv_pad_dispose_dynamic, CrvPad *)
EMPTY_HOOK (_crv_pad_finalize_dynamic, CrvPad *)

WEAK void
_crv_bin_child_added_dynamic (CrvBin *bin, CrvElement *child)
{
  (void) bin;
  (void) child;
}

WEAK void
_crv_bin_child_removed_dynamic (CrvBin *bin, CrvElement *child)
{
  (void) bin;
  (void) child;
}

/* The run-time files' start-up (debug log); empty while they are absent. */
WEAK void
_crv_debug_init (void)
{
}
