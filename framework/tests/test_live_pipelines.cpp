// The pipelines alive in the process, as tracers see them: every pipeline
// still referenced, oldest first, never one that is gone or going.
#include "crv-test-env.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment (
    new crv_test::PluginEnv (CRV_BUILTIN_PLUGIN_DIR, nullptr));

std::vector<gpointer>
live ()
{
  GList *list = crv_live_pipelines_list ();
  std::vector<gpointer> out;
  for (GList *l = list; l; l = l->next)
    out.push_back (l->data);
  g_list_free_full (list, crv_object_unref);
  return out;
}

TEST (LivePipelines, ListsPipelinesOldestFirstUntilTheyAreDropped)
{
  CrvElement *first = CRV_ELEMENT (crv_object_ref_sink (crv_pipeline_new ("first")));
  CrvElement *bin = CRV_ELEMENT (crv_object_ref_sink (crv_bin_new ("not-a-pipeline")));
  CrvElement *second = CRV_ELEMENT (crv_object_ref_sink (crv_pipeline_new ("second")));
  EXPECT_EQ (live (), (std::vector<gpointer>{first, second}));
  crv_object_unref (first);
  EXPECT_EQ (live (), (std::vector<gpointer>{second}));
  crv_object_unref (second);
  crv_object_unref (bin);
  EXPECT_TRUE (live ().empty ());
}

// Pipelines made and dropped on one thread while another lists and drops
// its references: the list never hands out a pipeline being finalized.
TEST (LivePipelines, ListingRacesWithPipelinesComingAndGoing)
{
  std::atomic<bool> done{false};
  std::thread churn ([&done] {
    for (int i = 0; i < 2000; i++)
      crv_object_unref (crv_object_ref_sink (crv_pipeline_new (nullptr)));
    done = true;
  });
  while (!done) {
    GList *list = crv_live_pipelines_list ();
    for (GList *l = list; l; l = l->next)
      EXPECT_TRUE (CRV_IS_PIPELINE (l->data));
    g_list_free_full (list, crv_object_unref);
  }
  churn.join ();
  EXPECT_TRUE (live ().empty ());
}

}  // namespace
