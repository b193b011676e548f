/*
 * Checks the generated table against a fixed list of page files and their MIME types. The table is
 * copied into an ordered map, so that one comparison finds missing files, extra files and wrong
 * types alike; data and stamps are checked on the way.
 */
#include "embedded_resources.hpp"

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace crv {
namespace {

TEST(EmbeddedResources, HoldExactlyThePageFilesWithTheirTypes) {
  // Must match in both directions: a page file added, renamed or dropped needs the same change
  // here.
  const std::map<std::string, std::string> expected = {
      {"index.html", "text/html"},
      {"pipeline.html", "text/html"},
      {"js/crvdots.js", "text/javascript"},
      {"js/tooltip.js", "text/javascript"},
      {"js/text-ellipsizer.js", "text/javascript"},
      {"js/pipeline-navigation.js", "text/javascript"},
      {"js/svg-overlay-manager.js", "text/javascript"},
      {"js/pipeline-viewer.js", "text/javascript"},
      {"css/graphviz.svg.css", "text/css"},
      {"css/pipeline.css", "text/css"},
      {"dist/bundle.js", "text/javascript"},
      {"images/favicon.png", "image/png"},
      {"images/favicon-16.png", "image/png"},
      {"images/favicon-32.png", "image/png"},
      {"images/favicon-57.png", "image/png"},
      {"images/favicon-76.png", "image/png"},
      {"images/favicon-96.png", "image/png"},
      {"images/favicon-120.png", "image/png"},
      {"images/favicon-128.png", "image/png"},
      {"images/favicon-152.png", "image/png"},
      {"images/favicon-180.png", "image/png"},
      {"images/favicon-192.png", "image/png"},
      {"images/favicon-196.png", "image/png"},
      {"images/favicon-228.png", "image/png"},
      {"images/crv-dots-viewer.jpeg", "image/jpeg"},
      {"images/crv-dots-viewer-video.jpeg", "image/jpeg"},
  };
  const ResourceTable table = generate_resources();
  std::map<std::string, std::string> found;
  std::set<std::uint64_t> stamps;
  for (const auto& [path, resource] : table) {
    found.emplace(path, resource.mime_type);
    stamps.insert(resource.modified);
    // Reported with the path and without stopping, so one run names each file that has no data.
    EXPECT_FALSE(resource.data.empty()) << path;
  }
  EXPECT_EQ(found, expected);
  // The stamp is the second half of every entity tag. Exactly one distinct value means that all
  // files agree, and also that the table is not empty.
  EXPECT_EQ(stamps.size(), 1u) << "one build stamp for every file";
}

}  // namespace
}  // namespace crv
