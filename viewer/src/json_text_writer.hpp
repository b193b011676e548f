#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace crv {

// Writes one compact JSON text through a pointer, then hands it out as one
// exactly sized string. Strings are written in the viewer's form: quotes and
// backslashes escaped, \b \t \n \f \r, other characters below U+0020 as
// \u00xx, everything else unchanged; ill-formed UTF-8 becomes U+FFFD.
// Graph files run to megabytes with an escape every few characters, which
// appending piece by piece to a string makes several times slower.
// One writer at a time on a thread: they share the thread's buffer.
class JsonTextWriter {
 public:
  // Room for raw_size bytes of raw text, numbers and the strings' quotes,
  // and for strings of string_size bytes in all.
  JsonTextWriter(std::size_t raw_size, std::size_t string_size);
  // Writes in place, where room(raw_size, string_size) bytes are free.
  explicit JsonTextWriter(char* buffer) : start_(buffer), end_(buffer) {}
  static std::size_t room(std::size_t raw_size, std::size_t string_size);

  JsonTextWriter& raw(std::string_view text);
  JsonTextWriter& string(std::string_view text);
  JsonTextWriter& number(std::uint64_t value);

  std::string text() const { return std::string(view()); }
  // Valid until the writer is gone or the thread writes its next text.
  std::string_view view() const { return std::string_view(start_, static_cast<std::size_t>(end_ - start_)); }

 private:
  std::unique_ptr<char[]> own_;  // only for texts too large for the thread's buffer
  char* start_;
  char* end_;
};

}  // namespace crv
