#pragma once
// Copying the command line's .dot file into the dot folder and opening the
// page on it, now (a second copy) or one second after start-up (a serving copy).

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace crv {

struct CrvDots;

// The copy failed; its text begins "Failed to copy .dot file".
class CopyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// False when neither a file nor --open was given; else copies the file (when
// given), opens the page and answers true. Throws CopyError or Error.
bool open_dot_file_or_page(const CrvDots& dots);

// Runs open_dot_file_or_page one second from now on the background thread.
void schedule_delayed_open(std::shared_ptr<CrvDots> dots);

// Every byte but the unreserved characters as %XX.
std::string percent_encode(std::string_view text);

}  // namespace crv
