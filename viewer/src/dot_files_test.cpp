/*
 * Checks names, times and reading of dot files. The name rules run as parameterised tables over
 * paths that need not exist, while times and reading use real files in a temporary folder. Times
 * are set explicitly with utimensat, so expected milliseconds are exact, and failed reads are
 * compared through their complete description.
 */
#include "dot_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "test_folder.hpp"

namespace crv {
namespace {

namespace fs = std::filesystem;
using testing_support::TestFolder;

// One path and whether it counts as a dot file; the path is printed when the expectation fails.
struct NameCase {
  const char* path;
  bool dot;
};

class DotFileTest : public testing::TestWithParam<NameCase> {};

TEST_P(DotFileTest, TellsDotFilesByExtension) {
  EXPECT_EQ(is_dot_file(GetParam().path), GetParam().dot) << GetParam().path;
}

// The refused names each break the rule in one way: wrong case, a further extension, nothing after
// the last dot, a leading dot only, or an empty final component as in "a.dot/".
INSTANTIATE_TEST_SUITE_P(Names, DotFileTest,
                         testing::Values(NameCase{"a.dot", true}, NameCase{"/tmp/d/x.y.dot", true},
                                         NameCase{"sub/g.dot", true}, NameCase{"a.DOT", false},
                                         NameCase{"a.dot.bak", false}, NameCase{"a.dot.", false},
                                         NameCase{".dot", false}, NameCase{"dir/.dot", false},
                                         NameCase{"dot", false}, NameCase{"..", false},
                                         NameCase{"a.dot/", false}, NameCase{"a.dotx", false},
                                         // Longer than the short-string buffer of a path.
                                         NameCase{"/tmp/dumps/0.00.01.234-pipeline0.PAUSED_PLAYING.dot", true},
                                         NameCase{"/tmp/dumps/0.00.01.234-pipeline0.PAUSED_PLAYING.DOT", false}));

struct DotNameCase {
  const char* folder;
  const char* path;
  std::optional<std::string> name;
};

class DotNameTest : public testing::TestWithParam<DotNameCase> {};

TEST_P(DotNameTest, NamesRelativeToTheFolder) {
  EXPECT_EQ(dot_name_in(GetParam().folder, GetParam().path), GetParam().name)
      << GetParam().folder << " " << GetParam().path;
}

// Covers doubled and trailing separators, relative folders and a byte that is not UTF-8, which
// comes back as the three bytes of U+FFFD. The last case shares only the leading characters "sub"
// with the folder and must not match.
INSTANTIATE_TEST_SUITE_P(
    Paths, DotNameTest,
    testing::Values(DotNameCase{"/d", "/d/a.dot", "a.dot"}, DotNameCase{"/d/", "/d/sub/b.dot", "sub/b.dot"},
                    DotNameCase{"/d", "/d//sub/deeper/a.dot", "sub/deeper/a.dot"},
                    DotNameCase{"dots", "dots/a.dot", "a.dot"}, DotNameCase{"./dots", "./dots/s/a.dot", "s/a.dot"},
                    DotNameCase{"/d", "/d/bad\xff.dot", "bad\xEF\xBF\xBD.dot"},
                    DotNameCase{"/d", "/elsewhere/a.dot", std::nullopt},
                    DotNameCase{"/d/sub", "/d/subway/a.dot", std::nullopt}));

TEST(DotNameTest, RelativeFolderMatchesTheWatchersAbsolutePaths) {
  // Built from the current directory, because that is what a relative folder is resolved against.
  // The first attempt at a match fails here, as "dots" and "/" differ, so the absolute comparison
  // decides.
  const fs::path absolute = fs::current_path() / "dots" / "sub" / "a.dot";
  EXPECT_EQ(dot_name_in("dots", absolute), "sub/a.dot");
  EXPECT_EQ(dot_name_in("./dots/", absolute), "sub/a.dot");
  EXPECT_EQ(dot_name_in("other", absolute), std::nullopt);
}

void set_mtime(const fs::path& path, time_t seconds, long nanoseconds) {
  // The first entry is the access time, left alone by UTIME_OMIT; the second is the modification
  // time, the one the code under test reads.
  const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(CreationTimeTest, TruncatesToMillisecondsAndClampsAtTheEpoch) {
  TestFolder folder;
  const auto file = folder.write("a.dot", "x");
  // 123999999 ns is 123 whole milliseconds; rounding would have given 124.
  set_mtime(file, 1700000000, 123999999);
  EXPECT_EQ(creation_time_ms(file), 1700000000123u);
  // One nanosecond short of a millisecond, so it truncates to 0.
  set_mtime(file, 0, 999999);
  EXPECT_EQ(creation_time_ms(file), 0u);
  set_mtime(file, -5, 0);
  EXPECT_EQ(creation_time_ms(file), 0u);
  EXPECT_EQ(creation_time_ms(folder.path() / "missing.dot"), 0u);
}

TEST(CreationTimeTest, ReadingGivesTheTimeOfTheFileRead) {
  TestFolder folder;
  const auto file = folder.write("a.dot", "x");
  // Starts at 1 so that the expected 0 of the second round proves the value was written.
  std::uint64_t time = 1;
  // The second time is 5 seconds before 1970 plus a fraction; the seconds are still negative, so
  // the result is 0 whatever the nanoseconds say.
  for (const auto& [seconds, expected] : {std::pair<time_t, std::uint64_t>{1700000000, 1700000000123u}, {-5, 0u}}) {
    set_mtime(file, seconds, 123999999);
    ASSERT_TRUE(std::holds_alternative<std::string>(read_utf8_file(file, &time)));
    EXPECT_EQ(time, expected);
    EXPECT_EQ(time, creation_time_ms(file));
  }
}

TEST(ReadUtf8FileTest, ReadsWholeRegularFiles) {
  TestFolder folder;
  // Mixes quotes, a backslash, a tab and a two-byte character, then adds 100000 bytes, far more
  // than the 4096-byte tail buffer holds.
  const std::string content = "digraph G {\n  \"a\\b\" -> \"\xC3\xA9\";\t}\n" + std::string(100000, 'x');
  const auto read = read_utf8_file(folder.write("a.dot", content));
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  EXPECT_EQ(std::get<std::string>(read), content);
  // An empty file is a successful read of an empty string, not an error.
  const auto empty = read_utf8_file(folder.write("e.dot", ""));
  ASSERT_TRUE(std::holds_alternative<std::string>(empty));
  EXPECT_EQ(std::get<std::string>(empty), "");
}

TEST(ReadUtf8FileTest, FailsOnWhatIsNotUtf8TextInARegularFile) {
  TestFolder folder;
  // Nobody ever opens this FIFO for writing, so a reader that opened it in blocking mode would
  // hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((folder.path() / "fifo.dot").c_str(), 0600), 0);
  fs::create_directory(folder.path() / "g.dot");
  struct Case {
    fs::path path;
    std::string describe;
  };
  // Errors from the system show their number, as with 2 for the missing file, while those found by
  // the reader's own checks show only kind and message.
  const Case cases[] = {
      {folder.write("bad.dot", "digraph \xff {}"), "InvalidData: stream did not contain valid UTF-8"},
      {folder.path() / "missing.dot", "NotFound (os error 2): No such file or directory"},
      {folder.path() / "fifo.dot", "InvalidInput: not a regular file"},
      {folder.path() / "g.dot", "IsADirectory (os error 21): Is a directory"},
  };
  for (const auto& c : cases) {
    const auto read = read_utf8_file(c.path);
    ASSERT_TRUE(std::holds_alternative<ReadError>(read)) << c.path;
    EXPECT_EQ(std::get<ReadError>(read).describe(), c.describe);
  }
}

}  // namespace
}  // namespace crv
