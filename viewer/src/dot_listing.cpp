#include "dot_listing.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "crv_dots.hpp"
#include "dot_files.hpp"
#include "dot_watcher.hpp"
#include "log.hpp"
#include "log_text.hpp"
#include "parallel_for.hpp"
#include "protocol.hpp"

namespace crv {
namespace fs = std::filesystem;

namespace {

using FolderId = std::pair<dev_t, ino_t>;

class FolderReader {
 public:
  explicit FolderReader(const fs::path& folder) : dir_(::opendir(folder.c_str())) {}
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;
  ~FolderReader() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

// The version of a file whose time the walk left for later.
constexpr FileVersion kTimeToRead{0, 0, 0, {-1, -1}};

bool time_to_read(const ListingEntry& entry) { return entry.version.modified.tv_nsec == kTimeToRead.modified.tv_nsec; }

// Most of a walk's time goes to asking the times of the files, which need
// no order: a few threads ask, after the walk has found the files.
constexpr std::size_t kTimeThreads = 8;

void read_times(std::vector<ListingEntry>& listing, std::size_t from) {
  const std::size_t count = listing.size() - from;
  std::vector<char> gone(count, 0);
  parallel_for(count, parallel_threads(count, kTimeThreads), [&](std::size_t i, std::size_t) {
    auto& entry = listing[from + i];
    if (!time_to_read(entry)) return;
    struct stat info {};
    if (::stat(entry.path.c_str(), &info) == 0) {
      entry.version = file_version(info);
    } else {
      gone[i] = 1;
    }
  });
  // Files gone since the walk are passed over like any that cannot be asked.
  auto kept = listing.begin() + static_cast<std::ptrdiff_t>(from);
  for (std::size_t i = 0; i < count; ++i) {
    if (gone[i] != 0) continue;
    if (&*kept != &listing[from + i]) *kept = std::move(listing[from + i]);
    ++kept;
  }
  listing.erase(kept, listing.end());
}

void walk(const fs::path& folder, std::vector<ListingEntry>& listing, std::vector<FolderId>& inside) {
  FolderReader reader(folder);
  if (reader.get() == nullptr) return;
  struct stat self {};
  if (::fstat(::dirfd(reader.get()), &self) != 0) return;
  const FolderId id{self.st_dev, self.st_ino};
  // A link back into the folders being walked would never end.
  if (std::find(inside.begin(), inside.end(), id) != inside.end()) return;
  inside.push_back(id);

  while (const dirent* entry = ::readdir(reader.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    fs::path path = folder / name;
    if (entry->d_type == DT_DIR) {
      walk(path, listing, inside);
      continue;
    }
    const bool may_be_folder = entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
    if (!may_be_folder && !is_dot_file(path)) continue;
    if (!may_be_folder) {
      listing.push_back({std::move(path), kTimeToRead});
      continue;
    }
    struct stat info {};
    // Relative to the open folder: a full path would be looked up again from the root.
    if (::fstatat(::dirfd(reader.get()), entry->d_name, &info, 0) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      walk(path, listing, inside);
    } else if (is_dot_file(path)) {
      listing.push_back({std::move(path), file_version(info)});
    }
  }
  inside.pop_back();
}

}  // namespace

void list_dot_files(const fs::path& folder, std::vector<ListingEntry>& listing) {
  std::vector<FolderId> inside;
  const std::size_t from = listing.size();
  walk(folder, listing, inside);
  read_times(listing, from);
}

std::vector<ListingEntry> dot_files_oldest_first(const fs::path& folder) {
  std::vector<ListingEntry> listing;
  list_dot_files(folder, listing);
  std::stable_sort(listing.begin(), listing.end(), [](const ListingEntry& a, const ListingEntry& b) {
    const timespec& x = a.version.modified;
    const timespec& y = b.version.modified;
    return std::pair(x.tv_sec, x.tv_nsec) < std::pair(y.tv_sec, y.tv_nsec);
  });
  return listing;
}

namespace {

// What reading one listed file gave: its NewDot text, or why it is not sent.
struct ListedDot {
  std::optional<ReadError> failure;
  bool empty = false;
  std::string name;
  Frame message;
};

ListedDot read_listed_dot(CrvDots& dots, const ListingEntry& entry, FrameArena& frames) {
  ListedDot dot;
  // Listed paths begin with the dot folder as stored, so they always have a name.
  auto name = dot_name(dots, entry.path);
  // The version the walk saw: a file replaced since has another, and is read.
  if (name) {
    if (auto frame = dots.listed_frames.find(entry.path, entry.version)) {
      dot.message = std::move(frame);
      dot.name = std::move(*name);
      return dot;
    }
  }
  std::uint64_t creation_time = 0;
  auto content = read_utf8_file(entry.path, &creation_time);
  if (auto* failure = std::get_if<ReadError>(&content)) {
    dot.failure = std::move(*failure);
    return dot;
  }
  const auto& text = std::get<std::string>(content);
  dot.empty = text.empty();
  if (dot.empty || !name) return dot;
  try {
    dot.message = new_dot_frame(*name, text, creation_time, frames);
  } catch (const std::bad_alloc&) {
    // On a listing thread an escaping exception would end the server.
    dot.failure = ReadError{"OutOfMemory", 0, "not enough memory for the file's message"};
    return dot;
  }
  // Kept under the version the walk saw: a file replaced meanwhile has
  // another and is read again by the next listing.
  dots.listed_frames.keep(entry.path, entry.version, dot.message);
  dot.name = std::move(*name);
  return dot;
}

// Reading and escaping are most of a listing's time and need no order; a
// few threads do them, and the log lines and posts then follow in listing
// order from this thread.
constexpr std::size_t kListingThreads = 8;

}  // namespace

void send_all_dots(CrvDots& dots, ClientHandle client) {
  log::debug("Listing dot files in {}", log::quoted(dots.crvdot_path));
  const auto listing = dot_files_oldest_first(dots.crvdot_path);
  std::vector<ListedDot> listed(listing.size());
  const std::size_t threads = parallel_threads(listing.size(), kListingThreads);
  std::vector<FrameArena> frames(threads);
  parallel_for(listing.size(), threads, [&](std::size_t i, std::size_t thread) {
    listed[i] = read_listed_dot(dots, listing[i], frames[thread]);
  });

  const bool debug = log::enabled(log::Level::Debug);
  const std::string client_text = debug ? client.debug_text() : std::string();
  for (std::size_t i = 0; i < listing.size(); ++i) {
    auto& dot = listed[i];
    if (dot.failure) {
      log::error("===>Error reading file: {}: {}", log::quoted(listing[i].path), dot.failure->describe());
    } else if (dot.empty) {
      log::error("===>Empty file: {}", log::quoted(listing[i].path));
    } else if (dot.message) {
      if (debug) log::debug("Sending `{}` to client: {}", escape_controls(dot.name), client_text);
      client.post(std::move(dot.message));
    }
  }
  log::debug("Texts held for clients: {} bytes", frame_bytes_held());
}

}  // namespace crv
