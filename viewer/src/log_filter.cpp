/*
 * Parses a directive list into a Filter and decides by it whether an event passes. parse() stores
 * one entry per directive and sorts the entries by falling target length; enabled() depends on
 * that order to stop at the longest matching prefix. Levels are compared as numbers, from 1 for
 * errors up to 5 for trace, with 0 letting nothing through.
 */
#include "log_filter.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace crv::log {

namespace {

constexpr std::array<std::pair<std::string_view, int>, 6> kLevelNames{{
    {"off", 0},
    {"error", static_cast<int>(Level::Error)},
    {"warn", static_cast<int>(Level::Warn)},
    {"info", static_cast<int>(Level::Info)},
    {"debug", static_cast<int>(Level::Debug)},
    {"trace", static_cast<int>(Level::Trace)},
}};

// Ignores the case of the text, the table being lower case. The whole word must match, so
// "warning" is no level.
std::optional<int> parse_level(std::string_view text) {
  for (const auto& [name, value] : kLevelNames) {
    if (std::equal(text.begin(), text.end(), name.begin(), name.end(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      return value;
    }
  }
  return std::nullopt;
}

bool valid_target(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' || c == '.';
  });
}

// Text of blanks alone gives an empty view, which parse() skips as a directive and refuses as a
// target or level.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "TRACE";
}

// One bad directive refuses the whole list, and so does a list without any directive; empty
// entries, as after a trailing comma, are skipped.
std::optional<Filter> Filter::parse(std::string_view directives) {
  Filter filter;
  while (!directives.empty()) {
    const auto comma = directives.find(',');
    const auto directive = trim(directives.substr(0, comma));
    directives = comma == std::string_view::npos ? std::string_view{} : directives.substr(comma + 1);
    if (directive.empty()) {
      continue;
    }
    const auto equals = directive.find('=');
    if (equals == std::string_view::npos) {
      // Level names are tried first, so a bare "info" sets the default level, while a bare word
      // that is no level counts as a target with all its levels.
      if (const auto level = parse_level(directive)) {
        filter.directives_.push_back({"", *level});
      } else if (valid_target(directive)) {
        filter.directives_.push_back({std::string(directive), static_cast<int>(Level::Trace)});
      } else {
        return std::nullopt;
      }
      continue;
    }
    const auto target = trim(directive.substr(0, equals));
    const auto level = parse_level(trim(directive.substr(equals + 1)));
    if (!valid_target(target) || !level) {
      return std::nullopt;
    }
    filter.directives_.push_back({std::string(target), *level});
  }
  if (filter.directives_.empty()) {
    return std::nullopt;
  }
  // Most specific first; among equals the later directive wins.
  std::stable_sort(filter.directives_.begin(), filter.directives_.end(),
                   [](const Directive& a, const Directive& b) { return a.target.size() > b.target.size(); });
  return filter;
}

// Without a matching directive the event is rejected, even an error.
bool Filter::enabled(std::string_view target, Level level) const {
  const Directive* match = nullptr;
  for (const auto& directive : directives_) {
    // Entries of equal length are still looked at, so that the last match wins: with "debug,info"
    // both have an empty target, info replaces debug, and a debug event (4) exceeds 3.
    if (match && directive.target.size() < match->target.size()) {
      break;
    }
    // A plain text prefix: "crv_dots_viewer" also covers "crv_dots_viewer::watch". The empty
    // target matches everything.
    if (target.starts_with(directive.target)) {
      match = &directive;
    }
  }
  return match && static_cast<int>(level) <= match->max_level;
}

std::string default_log_filter(bool verbose) {
  return verbose ? "warn,crv_dots_viewer=trace" : "warn,crv_dots_viewer=info";
}

}  // namespace crv::log
