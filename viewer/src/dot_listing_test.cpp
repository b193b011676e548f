/*
 * Builds small folder trees, lists them and compares the paths or the posted messages with what is
 * expected. Most tests call the listing functions directly and look at order, path spelling and
 * links; one goes through `send_all_dots` and reads the client's mailbox, so that reading, framing
 * and order are checked together. Modification times are set by hand, since files written in quick
 * succession would leave the expected order to chance.
 */
#include "dot_listing.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "crv_dots.hpp"
#include "protocol.hpp"
#include "test_folder.hpp"

namespace crv {
namespace {

namespace fs = std::filesystem;
using testing_support::TestFolder;

// Sets only the modification time, leaving the access time alone, and acts on a link itself rather
// than its target. The assertion returns from this helper alone: after a failure the calling test
// still goes on.
void set_mtime(const fs::path& path, time_t seconds, long nanoseconds = 0) {
  const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Works on the text of the paths without touching the disk, so a file reached through a link keeps
// the link's name in the result.
std::vector<std::string> relative_paths(const std::vector<ListingEntry>& listing, const fs::path& base) {
  std::vector<std::string> paths;
  for (const auto& entry : listing) paths.push_back(entry.path.lexically_relative(base).generic_string());
  return paths;
}

TEST(DotListingTest, OrdersTheTreeOldestFirstAtFullResolution) {
  TestFolder folder;
  set_mtime(folder.write("a.dot", "a"), 36000);
  set_mtime(folder.write("sub/b.dot", "b"), 32400);
  set_mtime(folder.write("c.dot", "c"), 39600);
  // Within one second the nanoseconds decide.
  set_mtime(folder.write("sub/deeper/late.dot", "l"), 32400, 2);
  // Written after late.dot but one nanosecond older, so neither writing order nor whole seconds
  // could give the expected result.
  set_mtime(folder.write("sub/deeper/early.dot", "e"), 32400, 1);
  set_mtime(folder.write("x.y.dot", "xy"), 40000);
  for (const char* skipped : {".dot", "x.DOT", "x.dot.txt", "dot", "notes.txt"}) {
    folder.write(skipped, "skip");
  }
  EXPECT_EQ(relative_paths(dot_files_oldest_first(folder.path()), folder.path()),
            (std::vector<std::string>{"sub/b.dot", "sub/deeper/early.dot", "sub/deeper/late.dot", "a.dot",
                                      "c.dot", "x.y.dot"}));
}

TEST(DotListingTest, EqualTimesKeepTheWalkOrder) {
  TestFolder folder;
  // With one time for all files the sort has nothing to go by. The order of a folder's entries is
  // up to the file system, so the expectation comes from a second walk and not from the names.
  for (const char* name : {"p.dot", "q.dot", "r.dot", "s/t.dot", "u.dot"}) set_mtime(folder.write(name, "x"), 1000);
  std::vector<ListingEntry> walked;
  list_dot_files(folder.path(), walked);
  EXPECT_EQ(relative_paths(dot_files_oldest_first(folder.path()), folder.path()),
            relative_paths(walked, folder.path()));
}

TEST(DotListingTest, PathsKeepTheFolderAsGiven) {
  TestFolder folder;
  folder.write("dots/sub/a.dot", "a");
  const auto cwd = fs::current_path();
  fs::current_path(folder.path());
  const auto listing = dot_files_oldest_first("dots/");
  // The working folder belongs to the whole process: it is put back before the assertions, as a
  // failed ASSERT would leave the test early.
  fs::current_path(cwd);
  ASSERT_EQ(listing.size(), 1u);
  // Compared as text: the given "dots/" stays relative and its trailing slash is not doubled.
  EXPECT_EQ(listing[0].path.native(), "dots/sub/a.dot");
}

TEST(DotListingTest, WalksFoldersNamedDotAndLinksWithoutLooping) {
  TestFolder folder;
  folder.write("g.dot/inner.dot", "i");
  folder.write("real/r.dot", "r");
  fs::create_directory_symlink(folder.path() / "real", folder.path() / "linked");
  // Leads back to the top folder, which the walk is still inside when it meets the link, under
  // real as well as under linked. The link named linked is entered, because real is never being
  // walked at that moment.
  fs::create_directory_symlink(folder.path(), folder.path() / "real" / "loop");
  fs::create_symlink(folder.path() / "real" / "r.dot", folder.path() / "alias.dot");
  // A FIFO is judged by its name and asked for its time without being opened, so listing it cannot
  // block.
  ASSERT_EQ(::mkfifo((folder.path() / "fifo.dot").c_str(), 0600), 0);
  std::vector<ListingEntry> listing;
  list_dot_files(folder.path(), listing);
  auto paths = relative_paths(listing, folder.path());
  std::sort(paths.begin(), paths.end());
  // The FIFO is listed (its read fails later), the loop link is not entered again.
  EXPECT_EQ(paths, (std::vector<std::string>{"alias.dot", "fifo.dot", "g.dot/inner.dot", "linked/r.dot",
                                             "real/r.dot"}));
}

TEST(DotListingTest, NewPageGetsEveryReadableFileOldestFirst) {
  // More files than reading threads, unsendable ones among them, and a walk
  // order that differs from the time order.
  TestFolder folder;
  std::vector<std::string> expected;
  std::vector<std::string> sent;
  for (int i = 0; i < 60; ++i) {
    const std::string name = fmt::format("f{}/g{:02}.dot", i % 4, i);
    // The empty case wins where both apply: 38 leaves 3 by 7 and 5 by 11, and is written empty.
    const std::string content = i % 7 == 3 ? "" : i % 11 == 5 ? "bad \xff" : fmt::format("digraph \"{}\" {{}}\n", i);
    // Each file is ten seconds older than the one before, hence the insertion at the front below.
    // The extra nanoseconds, 59 at most, vanish in the expected milliseconds: file 1 gives
    // 99990000.
    set_mtime(folder.write(name, content), 100000 - i * 10, i);
    if (!content.empty() && i % 11 != 5) {
      expected.insert(expected.begin(), new_dot_message(name, content, (100000 - i * 10) * 1000ULL));
    }
  }
  CrvDots dots;
  dots.crvdot_path = folder.path();
  auto mailbox = std::make_shared<ClientMailbox>([] {});
  send_all_dots(dots, ClientHandle(mailbox));
  std::vector<Frame> frames;
  mailbox->take(frames, SIZE_MAX);
  for (const auto& frame : frames) sent.emplace_back(frame.text());
  EXPECT_EQ(sent, expected);
}

TEST(DotListingTest, MissingFolderListsNothing) {
  std::vector<ListingEntry> listing;
  list_dot_files("/nonexistent/crv-dots", listing);
  EXPECT_TRUE(listing.empty());
}

}  // namespace
}  // namespace crv
