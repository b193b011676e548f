/*
 * Launches a separate program with the URL as its single argument. open_url picks the program,
 * SpawnSetup describes the child's descriptors, session and signal mask, and spawn_detached starts
 * it and leaves a detached thread to collect its exit status.
 */
#include "browser.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "error.hpp"
#include "log.hpp"
#include "utf8_text.hpp"

extern char** environ;

namespace crv {

namespace {

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Closes descriptors from 3 upwards in the child, so it does not keep our sockets or files
    // open; standard error stays shared.
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    // A child inherits the calling thread's signal mask unless told otherwise; the empty set
    // leaves nothing blocked.
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

void spawn_detached(const std::string& program, const std::string& argument) {
  const SpawnSetup setup;
  std::string program_word = program;
  std::string argument_word = argument;
  // The argument array needs writable char pointers, hence the two string copies.
  char* argv[] = {program_word.data(), argument_word.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH and returns the error number itself, so errno is not consulted.
  if (const int failure = posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attributes(), argv, environ)) {
    throw Error(fmt::format("Could not start the browser {}: {} (os error {})", log::quoted(program),
                            std::strerror(failure), failure));
  }
  // Not waited for, only reaped.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace

void open_url(const std::string& url) {
  // The whole value is one program name; it is not split into arguments.
  if (const char* browser = std::getenv("BROWSER"); browser && *browser && is_valid_utf8(browser)) {
    spawn_detached(browser, url);
  } else {
    spawn_detached("xdg-open", url);
  }
}

}  // namespace crv
