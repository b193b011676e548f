#include "folder_watcher.hpp"

#include <sys/inotify.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "test_folder.hpp"

namespace crv {
namespace {

namespace fs = std::filesystem;
using testing_support::TestFolder;
using Kind = WatchEvent::Kind;
using Modify = WatchEvent::ModifyKind;
using Rename = WatchEvent::RenameMode;

// What the handler saw, as "kind path" lines relative to the folder.
class Recorder {
 public:
  explicit Recorder(fs::path base) : base_(std::move(base)) {}

  void operator()(const WatchResult& result) {
    std::lock_guard lock(mutex_);
    if (const auto* error = std::get_if<WatchError>(&result)) {
      seen_.push_back("error " + error->describe());
    } else {
      const auto& event = std::get<WatchEvent>(result);
      for (const auto& path : event.paths) seen_.push_back(label(event) + " " + relative(path));
    }
    changed_.notify_all();
  }

  // Waits until a line equal to wanted has been seen; returns the lines up to it
  // and forgets them.
  std::vector<std::string> until(const std::string& wanted) {
    std::unique_lock lock(mutex_);
    const bool found = changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      return std::find(seen_.begin(), seen_.end(), wanted) != seen_.end();
    });
    std::vector<std::string> lines;
    if (!found) {
      ADD_FAILURE() << "no event " << wanted;
      lines.assign(seen_.begin(), seen_.end());
      seen_.clear();
      return lines;
    }
    while (true) {
      lines.push_back(seen_.front());
      seen_.pop_front();
      if (lines.back() == wanted) return lines;
    }
  }

 private:
  static std::string label(const WatchEvent& event) {
    switch (event.kind) {
      case Kind::creation: return "create";
      case Kind::removal: return "remove";
      case Kind::modification:
        if (event.modify == Modify::name) return event.rename == Rename::from ? "rename-from" : "rename-to";
        return event.modify == Modify::data ? "data" : "metadata";
      default: return "other";
    }
  }

  std::string relative(const fs::path& path) const {
    EXPECT_TRUE(path.is_absolute()) << path;
    return path.lexically_relative(base_).generic_string();
  }

  fs::path base_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> seen_;
};

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class FolderWatcherTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_.path() / "dots" / "old");
    folder_.write("outside/away/a.dot", "a");
    watcher_.watch_recursive(folder_.path() / "dots");
  }

  fs::path dots(const char* relative) const { return folder_.path() / "dots" / relative; }

  // A file renamed in from a temporary name, the way graph dumps arrive.
  void rename_in(const char* relative, const char* content = "digraph {}") {
    const auto temporary = folder_.write("outside/tmp", content);
    fs::rename(temporary, dots(relative));
  }

  TestFolder folder_;
  Recorder recorder_{folder_.path() / "dots"};
  FolderWatcher watcher_{[this](const WatchResult& r) { recorder_(r); }};
};

TEST_F(FolderWatcherTest, ReportsRenamesRemovalsAndInPlaceChanges) {
  rename_in("in.dot");
  EXPECT_EQ(recorder_.until("rename-to in.dot"), std::vector<std::string>{"rename-to in.dot"});

  fs::rename(dots("in.dot"), dots("renamed.dot"));
  EXPECT_EQ(recorder_.until("rename-to renamed.dot"),
            (std::vector<std::string>{"rename-from in.dot", "rename-to renamed.dot"}));

  std::ofstream(dots("place.dot")) << "digraph {}";
  fs::remove(dots("renamed.dot"));
  const auto lines = recorder_.until("remove renamed.dot");
  EXPECT_TRUE(contains(lines, "create place.dot"));
  EXPECT_TRUE(contains(lines, "data place.dot"));

  fs::rename(dots("place.dot"), folder_.path() / "outside" / "gone.dot");
  EXPECT_EQ(recorder_.until("rename-from place.dot"), std::vector<std::string>{"rename-from place.dot"});
}

TEST_F(FolderWatcherTest, FollowsFoldersCreatedMovedInAndRenamed) {
  // A folder made after the start: its own creation is seen once its watch stands.
  fs::create_directory(dots("new"));
  recorder_.until("create new");
  rename_in("new/x.dot");
  recorder_.until("rename-to new/x.dot");

  // Renamed, then a file renamed into it straight away: the new name counts.
  fs::rename(dots("new"), dots("newer"));
  rename_in("newer/y.dot");
  EXPECT_EQ(recorder_.until("rename-to newer/y.dot"),
            (std::vector<std::string>{"rename-from new", "rename-to newer", "rename-to newer/y.dot"}));

  // Moved in from outside with sub-folders: watched at every depth, and what
  // it brings is not reported.
  fs::rename(folder_.path() / "outside" / "away", dots("old/away"));
  rename_in("marker.dot");
  EXPECT_EQ(recorder_.until("rename-to marker.dot"),
            (std::vector<std::string>{"rename-to old/away", "rename-to marker.dot"}));
  fs::remove(dots("old/away/a.dot"));
  recorder_.until("remove old/away/a.dot");
}

TEST_F(FolderWatcherTest, ForgetsFoldersMovedOut) {
  fs::rename(dots("old"), folder_.path() / "outside" / "old");
  recorder_.until("rename-from old");
  // Changes in the folder now outside are not reported under its former name.
  std::ofstream(folder_.path() / "outside" / "old" / "late.dot") << "x";
  rename_in("marker.dot");
  EXPECT_EQ(recorder_.until("rename-to marker.dot"), std::vector<std::string>{"rename-to marker.dot"});
}

// Holds the watcher thread inside the handler from the creation of "gate" on
// until released, so that notifications pile up in the kernel meanwhile.
class Gate {
 public:
  explicit Gate(Recorder& recorder) : recorder_(recorder) {}

  void operator()(const WatchResult& result) {
    const auto* event = std::get_if<WatchEvent>(&result);
    if (event && event->kind == Kind::creation && event->paths.front().filename() == "gate") {
      std::unique_lock lock(mutex_);
      closed_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
    }
    recorder_(result);
  }

  bool wait_closed() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return closed_; });
  }

  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  Recorder& recorder_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;
  bool open_ = false;
};

TEST(FolderWatcherReadsTest, FolderRenameSplitAcrossTwoReadsKeepsItsWatches) {
  TestFolder folder;
  fs::create_directories(folder.path() / "dots" / "sub" / "inner");
  const auto dots = folder.path() / "dots";
  Recorder recorder(dots);
  Gate gate(recorder);
  FolderWatcher watcher([&](const WatchResult& r) { gate(r); });
  watcher.watch_recursive(dots);
  std::ofstream(dots / "gate").close();
  ASSERT_TRUE(gate.wait_closed());

  // Every notification below takes 32 bytes (a name of at most 15 bytes), so
  // one read less one is filled by creations and the rename's old-name half
  // ends that read; its new-name half and the file renamed in come with the next.
  constexpr std::size_t kNotification = sizeof(inotify_event) + 16;
  for (std::size_t i = 0; i + 1 < FolderWatcher::kReadSize / kNotification; ++i) {
    std::ofstream(dots / fmt::format("f{:04}", i)).close();
  }
  fs::rename(dots / "sub", dots / "moved");
  fs::rename(folder.write("x.tmp", "digraph {}"), dots / "moved" / "inner" / "x.dot");
  gate.open();

  auto lines = recorder.until("rename-to moved/inner/x.dot");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"rename-from sub", "rename-to moved", "rename-to moved/inner/x.dot"}));
}

TEST(FolderWatcherStartTest, RelativeRootGivesAbsolutePathsAndMissingRootThrows) {
  TestFolder folder;
  fs::create_directory(folder.path() / "dots");
  Recorder recorder(folder.path() / "dots");
  FolderWatcher watcher([&](const WatchResult& r) { recorder(r); });
  const auto cwd = fs::current_path();
  fs::current_path(folder.path());
  watcher.watch_recursive("./dots/");
  fs::current_path(cwd);
  folder.write("dots/a.dot", "");
  fs::remove(folder.path() / "dots" / "a.dot");
  recorder.until("remove a.dot");

  EXPECT_THROW(watcher.watch_recursive(folder.path() / "missing"), std::system_error);
}

}  // namespace
}  // namespace crv
