#pragma once
// The viewer's structured console log: one line per event on standard output
// with time, level, enclosing spans, target, message and fields. Usable from
// every thread once installed; each line is written whole.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "log_filter.hpp"

namespace crv::log {

inline constexpr std::string_view kTarget = "crv_dots_viewer";

struct Field {
  std::string name;
  std::string value;
};
using Fields = std::vector<Field>;

struct SpanView {
  std::string_view name;
  const Fields& fields;
};

// Installs the process-wide logger; throws std::logic_error when one is
// installed already. Colour escapes are written when `color` is set.
void install(Filter filter, bool color);

// Colour unless NO_COLOR holds a non-empty value.
bool color_from_environment();

bool enabled(Level level, std::string_view target = kTarget);

// Writes one event inside the spans entered on this thread.
void emit(Level level, std::string_view target, std::string_view message, const Fields& fields = {});

// One line, without its line end.
std::string format_line(std::chrono::system_clock::time_point time, Level level,
                        const std::vector<SpanView>& spans, std::string_view target,
                        std::string_view message, const Fields& fields, bool color);

// A duration as "12.3ms", "456µs", "1.20s".
std::string format_duration(std::chrono::nanoseconds duration);

// A path or text between double quotes, with backslashes, quotes and control
// characters escaped.
std::string quoted(std::string_view text);
inline std::string quoted(const std::string& text) { return quoted(std::string_view(text)); }
inline std::string quoted(const char* text) { return quoted(std::string_view(text)); }
std::string quoted(const std::filesystem::path& path);

template <typename... A>
void write(Level level, fmt::format_string<A...> format, A&&... args) {
  if (enabled(level)) {
    emit(level, kTarget, fmt::format(format, std::forward<A>(args)...));
  }
}
// log::error(...), log::info(...) and so on: write at one fixed level.
template <Level level>
struct LevelWriter {
  template <typename... A>
  void operator()(fmt::format_string<A...> format, A&&... args) const {
    write(level, format, std::forward<A>(args)...);
  }
};
inline constexpr LevelWriter<Level::Error> error{};
inline constexpr LevelWriter<Level::Warn> warn{};
inline constexpr LevelWriter<Level::Info> info{};
inline constexpr LevelWriter<Level::Debug> debug{};
inline constexpr LevelWriter<Level::Trace> trace{};

// A span, entered on the constructing thread for its whole life: events
// written meanwhile on that thread carry its name and fields. Its end writes
// a "close" event with time.busy and time.idle at the span's level. A span
// that the filter rejects records nothing.
//
//   log::Span span(log::Level::Trace, "add_client", {{"client", fmt::format("{}", id)}});
class Span {
 public:
  Span(Level level, std::string name, Fields fields, std::string_view target = kTarget);
  ~Span();
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;

  bool enabled() const { return enabled_; }

 private:
  Level level_;
  std::string name_;
  Fields fields_;
  std::string_view target_;
  bool enabled_;
  std::chrono::steady_clock::time_point created_;
  std::chrono::steady_clock::time_point entered_;
};

}  // namespace crv::log
