#pragma once

#include <ctime>
#include <filesystem>
#include <vector>

#include "client_mailbox.hpp"
#include "frame_cache.hpp"

namespace crv {

struct CrvDots;

struct ListingEntry {
  std::filesystem::path path;  // begins with the walked folder exactly as given
  FileVersion version;         // modification time at full resolution, links followed
};

// Appends the .dot files of folder and its sub-folders (depth first, links
// followed, a folder never entered again while the walk is inside it) in
// walk order. Unreadable folders and entries are passed over silently.
void list_dot_files(const std::filesystem::path& folder, std::vector<ListingEntry>& listing);

// The .dot files of the tree, oldest modification first; equal times keep
// their walk order.
std::vector<ListingEntry> dot_files_oldest_first(const std::filesystem::path& folder);

// Posts a new page one NewDot per readable, non-empty .dot file of the dot
// folder tree, oldest first; files that cannot be sent are logged.
void send_all_dots(CrvDots& dots, ClientHandle client);

}  // namespace crv
