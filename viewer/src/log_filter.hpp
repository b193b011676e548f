#pragma once
// Which log events are written: a directive list such as
// "warn,crv_dots_viewer=info". Each directive is a bare level (the default for
// every target), a target alone (all its levels) or target=level; the most
// specific target prefix decides, and "off" silences.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crv::log {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

// The upper-case name of a level: "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

class Filter {
 public:
  // Nothing when the text is not a valid directive list.
  static std::optional<Filter> parse(std::string_view directives);

  bool enabled(std::string_view target, Level level) const;

 private:
  struct Directive {
    std::string target;  // empty: every target
    int max_level;       // 0 is off, else the most verbose Level that passes
  };
  std::vector<Directive> directives_;
};

// The filter used when the environment holds none.
std::string default_log_filter(bool verbose);

}  // namespace crv::log
