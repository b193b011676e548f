#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "folder_watcher.hpp"

namespace crv {

struct CrvDots;

// Starts watching the dot folder tree and stores the watcher in
// dots->dot_watcher; throws FatalError when the watch cannot start.
void watch_dot_dir(const std::shared_ptr<CrvDots>& dots);

// Announces a .dot file renamed into the tree to every page, and the removal
// of one; other changes are not announced.
void on_watch_event(CrvDots& dots, const WatchResult& result);

// The path relative to the dot folder, "/" between its components; nothing
// when the path lies outside the dot folder.
std::optional<std::string> dot_name(const CrvDots& dots, const std::filesystem::path& path);

}  // namespace crv
