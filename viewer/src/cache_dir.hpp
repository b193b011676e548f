#pragma once
// The user's cache folder, and the default dot folder inside it.

#include <filesystem>
#include <functional>
#include <optional>

namespace crv {

// Where the cache folder is looked up: the environment and the user
// database's home folder.
struct HomeLookup {
  std::function<const char*(const char*)> environment;  // nullptr when unset
  std::function<std::optional<std::filesystem::path>()> user_home;

  // This process's environment and user database.
  static HomeLookup of_process();
};

// XDG_CACHE_HOME when set and not empty; else HOME, USERPROFILE or the user
// database's home folder, followed by ".cache". With no home folder at all
// the warning is logged and the root folder is taken. Never fails.
std::filesystem::path cache_dir(const HomeLookup& lookup = HomeLookup::of_process());

// The cache folder followed by "corvane-dots".
std::filesystem::path default_dot_dir();

}  // namespace crv
