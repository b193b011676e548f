// Shared set-up of the editing library's unit tests.
#pragma once

#include <gtest/gtest.h>

extern "C" {
#include <mox/mox.h>
}

namespace mox_test {

// The library, initialised once for a test binary.
struct Library : ::testing::Environment {
  void SetUp () override { ASSERT_TRUE (mox_init ()); }
  void TearDown () override { mox_deinit (); }
};

}  // namespace mox_test
