/*
 * Finds the cache folder by trying sources in a fixed order and taking the first that answers.
 * HomeLookup supplies the environment and user database, so tests can replace both.
 */
#include "cache_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "log.hpp"

namespace crv {

namespace {

std::filesystem::path home_dir(const HomeLookup& lookup) {
  // Only an unset variable is passed over: an empty HOME counts and gives the relative path
  // ".cache".
  if (const char* home = lookup.environment("HOME")) return home;
  if (const char* profile = lookup.environment("USERPROFILE")) return profile;
  if (auto home = lookup.user_home()) return std::move(*home);
  log::warn("Could not find home directory: $HOME is not set, and user database could not be read.");
  return std::filesystem::path("/");
}

}  // namespace

HomeLookup HomeLookup::of_process() {
  return {[](const char* name) { return static_cast<const char*>(std::getenv(name)); },
          []() -> std::optional<std::filesystem::path> {
            if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) return user->pw_dir;
            return std::nullopt;
          }};
}

std::filesystem::path cache_dir(const HomeLookup& lookup) {
  // An empty value falls through to the home folder; a relative one is returned unchanged.
  if (const char* xdg = lookup.environment("XDG_CACHE_HOME"); xdg && *xdg) return xdg;
  return home_dir(lookup) / ".cache";
}

std::filesystem::path default_dot_dir() { return cache_dir() / "corvane-dots"; }

}  // namespace crv
