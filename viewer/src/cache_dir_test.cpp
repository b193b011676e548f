/*
 * Runs cache_dir against invented environments, so the results do not depend on the machine. Each
 * table row becomes one test through lookup_of, and a separate death test checks the warning.
 */
#include "cache_dir.hpp"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "log.hpp"

namespace crv {
namespace {

namespace fs = std::filesystem;

// An absent key in environment stands for an unset variable, and nullopt for a user database
// without a home folder.
struct CacheCase {
  const char* name;
  std::map<std::string, std::string> environment;
  std::optional<fs::path> user_home;
  fs::path expected;
};

// GoogleTest finds this by its name and prints the row's name in failure messages.
void PrintTo(const CacheCase& given, std::ostream* out) { *out << given.name; }

// A lookup that reads the case alone, which outlives every call.
HomeLookup lookup_of(const CacheCase& given) {
  return {[&given](const char* name) -> const char* {
            const auto found = given.environment.find(name);
            return found == given.environment.end() ? nullptr : found->second.c_str();
          },
          [&given] { return given.user_home; }};
}

class CacheDirTable : public testing::TestWithParam<CacheCase> {};

TEST_P(CacheDirTable, FirstMatchWins) { EXPECT_EQ(cache_dir(lookup_of(GetParam())), GetParam().expected); }

// Rows give several sources at once to show which wins: with HOME empty and USERPROFILE "/p", the
// result is ".cache", not "/p/.cache". The row names become test names, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    CacheDir, CacheDirTable,
    testing::Values(
        CacheCase{"Xdg", {{"XDG_CACHE_HOME", "rel/xdg"}, {"HOME", "/h"}}, "/db", "rel/xdg"},
        CacheCase{"EmptyXdgIsIgnored", {{"XDG_CACHE_HOME", ""}, {"HOME", "/h"}}, "/db", "/h/.cache"},
        CacheCase{"EmptyHomeCounts", {{"HOME", ""}, {"USERPROFILE", "/p"}}, "/db", ".cache"},
        CacheCase{"UserProfile", {{"USERPROFILE", "/p"}}, "/db", "/p/.cache"},
        CacheCase{"UserDatabase", {}, "/db", "/db/.cache"},
        CacheCase{"NoHomeAtAll", {}, std::nullopt, "/.cache"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CacheDir, NoHomeAtAllIsLoggedAsAWarning) {
  // This style runs the test binary afresh for the child instead of only forking.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a child process of its own, since the logger is installed once per
  // process; its lines go to standard error there, where the check reads.
  const CacheCase none{"None", {}, std::nullopt, "/.cache"};
  // The exit status carries the path check and the pattern the log line, so both must hold. dup2
  // sends standard output to standard error, the stream the pattern is matched against.
  EXPECT_EXIT(
      {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        log::install(*log::Filter::parse("warn"), false);
        std::exit(cache_dir(lookup_of(none)) == none.expected ? 0 : 1);
      },
      testing::ExitedWithCode(0),
      " WARN crv_dots_viewer: Could not find home directory: \\$HOME is not set, and user database could not be "
      "read\\.");
}

}  // namespace
}  // namespace crv
