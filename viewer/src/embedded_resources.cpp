/*
 * Builds the embedded-file table by having `fill_resources` fill an empty one.
 */
#include "embedded_resources.hpp"

namespace crv {

ResourceTable generate_resources() {
  ResourceTable table;
  fill_resources(table);
  return table;
}

}  // namespace crv
