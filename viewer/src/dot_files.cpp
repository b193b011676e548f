/*
 * Recognises graph files by name, names them relative to the dot folder and reads them with a
 * bound on size. Naming compares whole path components, first as given and then as normalised
 * absolute paths. Reading checks the file type before and after opening, takes size and time from
 * the open descriptor, and reports failure as a ReadError value. One conversion to milliseconds
 * serves both the look-up by path and the read, so the two agree on a file's time.
 */
#include "dot_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "utf8_text.hpp"

namespace crv {
namespace fs = std::filesystem;

namespace {

// Components that name something: separators and a trailing separator
// (an empty last component) do not count.
std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const auto& part : path) {
    // "/d/sub/" iterates as "/", "d", "sub" and an empty part; dropping the last makes it equal to
    // "/d/sub". The root "/" stays, so an absolute path never matches a relative folder.
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

std::optional<std::string> relative_name(const fs::path& folder, const fs::path& path) {
  const auto base = components(folder);
  const auto full = components(path);
  // Comparing components rather than characters keeps "/d/subway/a.dot" out of the folder
  // "/d/sub".
  if (full.size() < base.size() || !std::equal(base.begin(), base.end(), full.begin())) {
    return std::nullopt;
  }
  // Stays empty when path is the folder itself, which is a different answer from nullopt.
  std::string name;
  for (auto part = full.begin() + static_cast<std::ptrdiff_t>(base.size()); part != full.end(); ++part) {
    if (!name.empty()) name += '/';
    name += utf8_lossy(part->native());
  }
  return name;
}

const char* error_kind(int code) {
  switch (code) {
    case ENOENT: return "NotFound";
    case EACCES:
    case EPERM: return "PermissionDenied";
    case EISDIR: return "IsADirectory";
    case ENOTDIR: return "NotADirectory";
    case ELOOP: return "FilesystemLoop";
    case ENAMETOOLONG: return "InvalidFilename";
    case EINVAL: return "InvalidInput";
    case ENOMEM: return "OutOfMemory";
    case EINTR: return "Interrupted";
    default: return "Uncategorized";
  }
}

ReadError os_error(int code) {
  return ReadError{error_kind(code), code, std::strerror(code)};
}

ReadError too_large() {
  return ReadError{"FileTooLarge", 0, fmt::format("file is larger than {} MiB", kMaxDotFileSize / (1024 * 1024))};
}

std::optional<ReadError> unless_regular(const struct stat& info) {
  // A directory is reported with the system's own code and message; other special files get code
  // 0, which describe() leaves out.
  if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(info.st_mode)) return ReadError{"InvalidInput", 0, "not a regular file"};
  return std::nullopt;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  // Closes on every return path of the reader; a negative value from a failed open owns nothing.
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::uint64_t milliseconds_since_1970(const timespec& time) {
  // Checked before the cast, which would turn a negative time into a huge unsigned number.
  if (time.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(time.tv_sec) * 1000 + static_cast<std::uint64_t>(time.tv_nsec) / 1000000;
}

}  // namespace

bool is_dot_file(const fs::path& path) {
  // Kept by value: a view of the temporary filename() would dangle.
  const std::string name = path.filename().native();
  if (name == "..") return false;
  const auto dot = name.rfind('.');
  // In "a.dot" the last dot is at 1 and "dot" follows it. In "a.dot." the last dot is at 5 with
  // nothing after it, and in ".dot" it is at 0, so both are refused.
  return dot != std::string::npos && dot != 0 && name.compare(dot + 1, std::string::npos, "dot") == 0;
}

std::optional<std::string> dot_name_in(const fs::path& dot_folder, const fs::path& path) {
  if (auto name = relative_name(dot_folder, path)) return name;
  // The watcher reports absolute paths, also for a folder given as a relative one.
  std::error_code error;
  const fs::path absolute_folder = fs::absolute(dot_folder, error);
  const fs::path absolute_path = fs::absolute(path, error);
  if (error) return std::nullopt;
  // Normalising is purely textual: with /w as current directory, "./dots" becomes "/w/./dots" and
  // then "/w/dots". Links are not resolved, and the path need not exist.
  return relative_name(absolute_folder.lexically_normal(), absolute_path.lexically_normal());
}

std::uint64_t creation_time_ms(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return milliseconds_since_1970(info.st_mtim);
}

std::string ReadError::describe() const {
  if (os_code != 0) return fmt::format("{} (os error {}): {}", kind, os_code, message);
  return fmt::format("{}: {}", kind, message);
}

std::variant<std::string, ReadError> read_utf8_file(const fs::path& path, std::uint64_t* creation_time) {
  // What is not a regular file is not even opened: opening a FIFO would wake
  // a writer waiting for a reader, or wait itself, and a device may act on it.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return os_error(errno);
  if (auto failure = unless_regular(info)) return *failure;
  // Checked again on what was opened, in case the name changed hands meanwhile.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  // O_NONBLOCK matters if a FIFO took the name after the stat above: the open then returns at once
  // and the second check refuses it.
  if (file.get() < 0) return os_error(errno);
  if (::fstat(file.get(), &info) != 0) return os_error(errno);
  if (auto failure = unless_regular(info)) return *failure;
  // Tested before the buffer is sized, so the allocation below never exceeds the limit.
  if (static_cast<std::uint64_t>(info.st_size) > kMaxDotFileSize) return too_large();

  std::string text;
  try {
    text.resize(static_cast<std::size_t>(info.st_size));
  } catch (const std::bad_alloc&) {
    return ReadError{"OutOfMemory", 0, "not enough memory to read the file"};
  }
  std::size_t filled = 0;
  char tail[4096];  // what lies past the size seen by fstat, usually nothing
  for (;;) {
    const bool in_text = filled < text.size();
    // A 10-byte file normally takes two reads: 10 bytes into text, then a read into tail that
    // returns 0 and ends the loop. An empty file starts with tail straight away.
    const ssize_t got = in_text ? ::read(file.get(), text.data() + filled, text.size() - filled)
                                : ::read(file.get(), tail, sizeof tail);
    if (got < 0) {
      // A signal interrupted the read before any data arrived; filled is unchanged, so the same
      // read is repeated.
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (got == 0) break;
    if (in_text) {
      filled += static_cast<std::size_t>(got);
    } else {
      // Grown since fstat: still bounded.
      if (text.size() + static_cast<std::size_t>(got) > kMaxDotFileSize) return too_large();
      text.append(tail, static_cast<std::size_t>(got));
      // Keeps filled equal to the size, so every later read goes to tail as well.
      filled = text.size();
    }
  }
  // Cuts off the unfilled zero bytes when the file shrank after fstat and the end came early.
  text.resize(filled);
  if (!is_valid_utf8(text)) return ReadError{"InvalidData", 0, "stream did not contain valid UTF-8"};
  // Written only on success; after any error the caller's value is left as it was.
  if (creation_time != nullptr) *creation_time = milliseconds_since_1970(info.st_mtim);
  return text;
}

}  // namespace crv
