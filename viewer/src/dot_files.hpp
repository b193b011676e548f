#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace crv {

// True when the final component's extension (after its last ".", which must
// not be its first character) is exactly "dot".
bool is_dot_file(const std::filesystem::path& path);

// The path relative to the dot folder, components joined with "/", bytes
// that are not UTF-8 replaced by U+FFFD. The folder may be relative while the
// path is absolute (as the watcher reports it); nothing when the path does
// not lie under the folder.
std::optional<std::string> dot_name_in(const std::filesystem::path& dot_folder,
                                       const std::filesystem::path& path);

// Last modification of the file in whole milliseconds since 1970 (truncated),
// links followed; 0 when it cannot be read or lies before 1970.
std::uint64_t creation_time_ms(const std::filesystem::path& path);

struct ReadError {
  std::string kind;       // "NotFound", "InvalidData", ...
  int os_code = 0;        // errno, 0 when the error is not the system's
  std::string message;

  std::string describe() const;
};

// The largest graph file that is read. A text is held by every page's queue
// and its message escapes it to up to six times its size, so a bigger file
// is skipped with an error rather than risk the server's memory; real
// pipeline graphs stay far below it.
inline constexpr std::uint64_t kMaxDotFileSize = 16 * 1024 * 1024;

// The whole file as UTF-8 text. Only regular files are read: a FIFO or a
// device with a .dot name fails at once instead of blocking the reader, and
// a file above kMaxDotFileSize fails without being read.
// creation_time, when given, receives creation_time_ms of the file read,
// from the descriptor that was read rather than a further look-up.
std::variant<std::string, ReadError> read_utf8_file(const std::filesystem::path& path,
                                                    std::uint64_t* creation_time = nullptr);

}  // namespace crv
