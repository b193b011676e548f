/*
 * Formats log events as single lines and writes them to standard output. install() publishes one
 * filter and colour choice, which enabled() and emit() then read without a lock. emit() does not
 * ask the filter itself, so callers check enabled() first, as write() and Span do. Entered spans
 * sit on a stack belonging to their thread, and emit() puts that stack's names and fields into the
 * line. Before install(), enabled() answers false and emit() drops its event.
 */
#include "log.hpp"

#include "log_text.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace crv::log {

namespace {

struct Logger {
  Filter filter;
  bool color;
};

// Set once by install() and never freed, so threads still logging while the
// process ends find it intact.
std::atomic<const Logger*> g_logger{nullptr};
// Held for a whole line, so that a line needing several write calls is not mixed with another
// thread's.
std::mutex g_write_mutex;

// Borrows the name and fields of a living Span, which can be neither copied nor moved, so both
// stay in place until its destructor pops the entry.
struct EnteredSpan {
  std::string_view name;
  const Fields* fields;
};
thread_local std::vector<EnteredSpan> t_spans;

std::vector<SpanView> current_spans() {
  std::vector<SpanView> spans;
  spans.reserve(t_spans.size());
  for (const auto& span : t_spans) {
    spans.push_back({span.name, *span.fields});
  }
  return spans;
}

// Gives up silently when the write fails for a reason other than an interrupting signal: logging
// never makes its caller fail.
void write_line(std::string line) {
  line.push_back('\n');
  const std::lock_guard lock(g_write_mutex);
  std::string_view rest = line;
  // write may take only part of the line, so the loop goes on with the remainder.
  while (!rest.empty()) {
    const auto written = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

constexpr std::string_view kReset = "\x1b[0m";

std::string_view level_color(Level level) {
  switch (level) {
    case Level::Error: return "\x1b[31m";
    case Level::Warn: return "\x1b[33m";
    case Level::Info: return "\x1b[32m";
    case Level::Debug: return "\x1b[34m";
    case Level::Trace: return "\x1b[35m";
  }
  return "";
}

void append_fields(std::string& line, const Fields& fields, bool color) {
  for (const auto& field : fields) {
    if (color) {
      fmt::format_to(std::back_inserter(line), " \x1b[3m{}\x1b[0m\x1b[2m=\x1b[0m{}", field.name, field.value);
    } else {
      fmt::format_to(std::back_inserter(line), " {}={}", field.name, field.value);
    }
  }
}

}  // namespace

// The exchange succeeds only while the pointer is still null, so of two racing calls one wins and
// the other throws, its Logger freed by the unique_ptr.
void install(Filter filter, bool color) {
  auto logger = std::make_unique<Logger>(Logger{std::move(filter), color});
  const Logger* expected = nullptr;
  if (!g_logger.compare_exchange_strong(expected, logger.get())) {
    throw std::logic_error("a global logger has already been installed");
  }
  // The global pointer owns the Logger from here on.
  logger.release();
}

bool color_from_environment() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color == nullptr || *no_color == '\0';
}

bool enabled(Level level, std::string_view target) {
  const Logger* logger = g_logger.load(std::memory_order_acquire);
  return logger && logger->filter.enabled(target, level);
}

void emit(Level level, std::string_view target, std::string_view message, const Fields& fields) {
  const Logger* logger = g_logger.load(std::memory_order_acquire);
  if (!logger) {
    return;
  }
  // The time is taken before write_line gets the lock, so lines of different threads can appear
  // slightly out of time order.
  write_line(format_line(std::chrono::system_clock::now(), level, current_spans(), target, message, fields,
                         logger->color));
}

std::string format_line(std::chrono::system_clock::time_point time, Level level,
                        const std::vector<SpanView>& spans, std::string_view target,
                        std::string_view message, const Fields& fields, bool color) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<microseconds>(time.time_since_epoch());
  const std::time_t seconds = duration_cast<std::chrono::seconds>(since_epoch).count();
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  // The part below one second: 1,000,007 microseconds leave 7, printed as 000007.
  const auto micros = since_epoch.count() % 1'000'000;

  std::string line;
  const auto dim = color ? std::string_view("\x1b[2m") : std::string_view();
  const auto reset = color ? kReset : std::string_view();
  fmt::format_to(std::back_inserter(line), "{}{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z{} ", dim,
                 utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, micros,
                 reset);
  fmt::format_to(std::back_inserter(line), "{}{:>5}{} ", color ? level_color(level) : "", level_name(level),
                 reset);
  for (const auto& span : spans) {
    fmt::format_to(std::back_inserter(line), "{}{}{}:", color ? "\x1b[1m" : "", span.name, reset);
  }
  if (!spans.empty()) {
    line.push_back(' ');
  }
  fmt::format_to(std::back_inserter(line), "{}{}:{} {}", dim, target, reset, message);
  append_fields(line, fields, color);
  // The event's own fields come first, then those of the spans from the outermost inwards.
  for (const auto& span : spans) {
    append_fields(line, span.fields, color);
  }
  return line;
}

// Divides by 1000 until the value is below 1000, then keeps about three digits: 4560 ns becomes
// 4.56 and prints as "4.56µs". Seconds are the last unit, so 4000 s stays "4000s".
std::string format_duration(std::chrono::nanoseconds duration) {
  auto value = static_cast<double>(duration.count());
  for (const std::string_view unit : {"ns", "µs", "ms", "s"}) {
    if (value < 10.0) {
      return fmt::format("{:.2f}{}", value, unit);
    }
    if (value < 100.0) {
      return fmt::format("{:.1f}{}", value, unit);
    }
    if (value < 1000.0 || unit == "s") {
      return fmt::format("{:.0f}{}", value, unit);
    }
    value /= 1000.0;
  }
  return {};
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  append_escaped(out, text, true);
  out.push_back('"');
  return out;
}

std::string quoted(const std::filesystem::path& path) { return quoted(std::string_view(path.native())); }

// The filter is asked once, here, and the destructor relies on that answer, so each push is
// matched by one pop.
Span::Span(Level level, std::string name, Fields fields, std::string_view target)
    : level_(level),
      name_(std::move(name)),
      fields_(std::move(fields)),
      target_(target),
      enabled_(log::enabled(level, target)),
      created_(std::chrono::steady_clock::now()) {
  if (enabled_) {
    t_spans.push_back({name_, &fields_});
  }
  // Taken after the push, so time.idle covers the span's set-up and time.busy what follows.
  entered_ = std::chrono::steady_clock::now();
}

Span::~Span() {
  if (!enabled_) {
    return;
  }
  const auto busy = std::chrono::steady_clock::now() - entered_;
  const auto idle = entered_ - created_;
  // Written before the pop, so the close line still carries this span's own name and fields.
  emit(level_, target_, "close",
       {{"time.busy", format_duration(busy)}, {"time.idle", format_duration(idle)}});
  t_spans.pop_back();
}

}  // namespace crv::log
