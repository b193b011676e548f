// Shared set-up of the core unit tests.
#pragma once

#include <corvane/corvane.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace crv_test {

// Each binary sees only the plugin folders it names, so the user's
// environment never changes what a test finds. A null value unsets.
struct PluginEnv : ::testing::Environment {
  using Vars = std::vector<std::pair<const char *, const char *>>;

  PluginEnv (const char *system_path, const char *plugin_path, Vars extra = {})
      : vars_ (std::move (extra))
  {
    vars_.insert (vars_.begin (), {{"CRV_PLUGIN_SYSTEM_PATH", system_path},
                                   {"CRV_PLUGIN_PATH", plugin_path}});
  }

  void SetUp () override
  {
    for (const auto &[name, value] : vars_) {
      if (value)
        g_setenv (name, value, TRUE);
      else
        g_unsetenv (name);
    }
    crv_init (nullptr, nullptr);
  }

 private:
  Vars vars_;
};

// Takes ownership of a returned string; "(null)" keeps a missing text
// visible in a failed comparison.
inline std::string
take (gchar *text)
{
  std::string s = text ? text : "(null)";
  g_free (text);
  return s;
}

}  // namespace crv_test
