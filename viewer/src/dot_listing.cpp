#include "dot_listing.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "crv_dots.hpp"
#include "dot_files.hpp"
#include "dot_watcher.hpp"
#include "log.hpp"
#include "log_text.hpp"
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
    struct stat info {};
    // Relative to the open folder: a full path would be looked up again from the root.
    if (::fstatat(::dirfd(reader.get()), entry->d_name, &info, 0) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      walk(path, listing, inside);
    } else if (is_dot_file(path)) {
      listing.push_back({std::move(path), info.st_mtim});
    }
  }
  inside.pop_back();
}

}  // namespace

void list_dot_files(const fs::path& folder, std::vector<ListingEntry>& listing) {
  std::vector<FolderId> inside;
  walk(folder, listing, inside);
}

std::vector<ListingEntry> dot_files_oldest_first(const fs::path& folder) {
  std::vector<ListingEntry> listing;
  list_dot_files(folder, listing);
  std::stable_sort(listing.begin(), listing.end(), [](const ListingEntry& a, const ListingEntry& b) {
    return std::pair(a.modified.tv_sec, a.modified.tv_nsec) < std::pair(b.modified.tv_sec, b.modified.tv_nsec);
  });
  return listing;
}

void send_all_dots(CrvDots& dots, ClientHandle client) {
  log::debug("Listing dot files in {}", log::quoted(dots.crvdot_path));
  for (const auto& entry : dot_files_oldest_first(dots.crvdot_path)) {
    std::uint64_t creation_time = 0;
    auto content = read_utf8_file(entry.path, &creation_time);
    if (const auto* failure = std::get_if<ReadError>(&content)) {
      log::error("===>Error reading file: {}: {}", log::quoted(entry.path), failure->describe());
      continue;
    }
    const auto& text = std::get<std::string>(content);
    if (text.empty()) {
      log::error("===>Empty file: {}", log::quoted(entry.path));
      continue;
    }
    // Listed paths begin with the dot folder as stored, so they always have a name.
    const auto name = dot_name(dots, entry.path);
    if (!name) continue;
    log::debug("Sending `{}` to client: {}", escape_controls(*name), client.debug_text());
    client.post(new_dot_message(*name, text, creation_time));
  }
}

}  // namespace crv
