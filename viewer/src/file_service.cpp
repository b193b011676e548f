/*
 * Answers a request from the embedded-file table in fixed steps: method, path lookup,
 * preconditions, then the body. `lookup` turns the request target into a table entry, an unknown
 * file (404) or a refused path (400). The entity tag is then held against the request's If-Match
 * and If-None-Match fields, which may end in 412 or 304 without a body. Bodies are spans over the
 * table's data or over constants, so the table must outlive the responses made from it.
 */
#include "file_service.hpp"

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

#include <fmt/format.h>

namespace crv {

namespace http = boost::beast::http;

namespace {

constexpr std::string_view kMethodNotAllowed = "This resource only supports GET and HEAD.";
constexpr std::string_view kNotFound = "Not found";
constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

// Kept apart from a null resource: this one is answered with 400, a null pointer with 404.
struct BadPath {};
using Lookup = std::variant<const EmbeddedResource*, BadPath>;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in a single pass, so "%2541" becomes "%41" and no further. A percent sign without two
// hex digits after it stays as it is, as in "%zz" or a final "%4".
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

const EmbeddedResource* find(const ResourceTable& table, std::string_view path) {
  const auto entry = table.find(path);
  return entry == table.end() ? nullptr : &entry->second;
}

// Sees segments after percent decoding, so "%2e" counts as a dot. A lone "." is refused too, since
// it starts with one.
bool forbidden_segment(std::string_view segment) {
  return segment.starts_with('.') || segment.starts_with('*') || segment.ends_with(':') || segment.ends_with('<') ||
         segment.ends_with('>') || segment.find('\\') != std::string_view::npos;
}

// The path rebuilt from its segments: empty ones skipped, ".." dropping the
// one before; nothing for a segment that may name no file.
std::optional<std::string> clean_path(std::string_view path) {
  // Views into the caller's text; only the rebuilt path is a copy.
  std::vector<std::string_view> segments;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto segment = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (segment.empty()) {
      continue;
    }
    // Must come before the test for forbidden segments, which would refuse it for its leading dot.
    // At the top there is nothing to drop, so "../../a" gives "a".
    if (segment == "..") {
      if (!segments.empty()) {
        segments.pop_back();
      }
      continue;
    }
    if (forbidden_segment(segment)) {
      return std::nullopt;
    }
    segments.push_back(segment);
  }
  std::string rebuilt;
  for (const auto segment : segments) {
    if (!rebuilt.empty()) {
      rebuilt.push_back('/');
    }
    rebuilt.append(segment);
  }
  return rebuilt;
}

// Tries the path as given, then the index, then the cleaned path. For "/js//crvdots.js?v=1" the
// key "js//crvdots.js" is not in the table, and cleaning finds "js/crvdots.js". The query is cut
// off before decoding, so an encoded "%3F" stays part of the path.
Lookup lookup(const ResourceTable& table, std::string_view target) {
  const auto path = percent_decode(target.substr(0, target.find('?')));
  const std::string_view key = std::string_view(path).substr(path.starts_with('/') ? 1 : 0);
  if (const auto* found = find(table, key)) {
    return found;
  }
  // The root gives "index.html". A folder without an index, such as "images/", falls through to
  // the cleaned "images" and is simply not found.
  if (key.empty() || key.ends_with('/')) {
    if (const auto* index = find(table, std::string(key) + "index.html")) {
      return index;
    }
  }
  const auto cleaned = clean_path(key);
  if (!cleaned) {
    return BadPath{};
  }
  return find(table, *cleaned);
}

// The text is a view into the request's header and is valid only as long as the request.
struct EntityTag {
  bool weak;
  std::string_view opaque;  // with its quotes
};

// The tags of every If-Match or If-None-Match field of the request.
struct Condition {
  bool any = false;  // "*"
  std::vector<EntityTag> tags;
};

// Reads a comma-separated list and adds to what earlier fields gave: W/"a", "b" yields a weak and
// a strong tag. Each round removes what it has read, so the loop ends with the text.
void parse_tags(std::string_view value, Condition& condition) {
  while (true) {
    const auto start = value.find_first_not_of(" \t,");
    if (start == std::string_view::npos) {
      return;
    }
    value.remove_prefix(start);
    if (value.starts_with('*')) {
      condition.any = true;
      return;
    }
    const bool weak = value.starts_with("W/");
    if (weak) {
      value.remove_prefix(2);
    }
    const auto close = value.starts_with('"') ? value.find('"', 1) : std::string_view::npos;
    if (close == std::string_view::npos) {
      return;  // not a tag: the rest is ignored
    }
    // Both quotes are kept, to compare directly with `entity_tag`: in "1a:5" the closing quote is
    // at index 5 and six characters are taken.
    condition.tags.push_back({weak, value.substr(0, close + 1)});
    value.remove_prefix(close + 1);
  }
}

// Nothing when the field is absent, which differs from a field without a usable tag: such an
// If-Match matches no file and gives 412, while such an If-None-Match has no effect.
std::optional<Condition> condition(const http::request_header<>& request, http::field name) {
  std::optional<Condition> condition;
  const auto [first, last] = request.equal_range(name);
  for (auto field = first; field != last; ++field) {
    if (!condition) {
      condition.emplace();
    }
    parse_tags(field->value(), *condition);
  }
  return condition;
}

// The response only points at body, so callers must pass text that outlives it, as the constants
// above do.
FileResponse text_response(http::status status, unsigned version, std::string_view body) {
  FileResponse response{status, version};
  response.set(http::field::content_type, kPlainText);
  response.body() = {body.data(), body.size()};
  response.prepare_payload();
  return response;
}

}  // namespace

// For example, 255 bytes and stamp 16 give "ff:10" with its quotes.
std::string entity_tag(const EmbeddedResource& resource) {
  return fmt::format("\"{:x}:{:x}\"", resource.data.size(), resource.modified);
}

FileResponse serve_embedded_file(const ResourceTable& table, const http::request_header<>& request) {
  const auto version = request.version();
  const bool head = request.method() == http::verb::head;
  if (request.method() != http::verb::get && !head) {
    auto response = text_response(http::status::method_not_allowed, version, kMethodNotAllowed);
    response.set(http::field::allow, "GET, HEAD");
    return response;
  }

  const auto found = lookup(table, request.target());
  if (std::holds_alternative<BadPath>(found)) {
    FileResponse response{http::status::bad_request, version};
    response.prepare_payload();
    return response;
  }
  const auto* resource = std::get<const EmbeddedResource*>(found);
  if (!resource) {
    return text_response(http::status::not_found, version, kNotFound);
  }

  const auto tag = entity_tag(*resource);
  FileResponse response{http::status::ok, version};
  // Set before the preconditions are judged, so that a 304 or 412 carries these fields too.
  response.set(http::field::content_type, resource->mime_type);
  response.set(http::field::etag, tag);
  if (!resource->content_security_policy.empty()) {
    response.set("Content-Security-Policy", resource->content_security_policy);
  }

  std::optional<http::status> precondition;
  // If-Match needs a strong tag, so a weak one never matches; If-None-Match ignores weakness. The
  // second is looked at only when the first is absent or satisfied.
  if (const auto match = condition(request, http::field::if_match);
      match && !match->any &&
      std::none_of(match->tags.begin(), match->tags.end(), [&](const EntityTag& t) { return !t.weak && t.opaque == tag; })) {
    precondition = http::status::precondition_failed;
  } else if (const auto none_match = condition(request, http::field::if_none_match);
             none_match && (none_match->any || std::any_of(none_match->tags.begin(), none_match->tags.end(),
                                                           [&](const EntityTag& t) { return t.opaque == tag; }))) {
    precondition = http::status::not_modified;
  }
  if (precondition) {
    response.result(*precondition);
    // Only the 412 states a length of zero; a 304 never has a body, and a zero there would
    // misstate the file's size.
    if (*precondition == http::status::precondition_failed) {
      response.content_length(0);
    }
    return response;
  }

  response.body() = {resource->data.data(), resource->data.size()};
  response.prepare_payload();
  // Emptied only after the length was taken from the full body, so HEAD reports the same
  // Content-Length as GET.
  if (head) {
    response.body() = {};
  }
  return response;
}

}  // namespace crv
