#pragma once
// Answers requests from the embedded-file table: GET and HEAD only, the
// index of the root, path cleaning, strong entity tags with 304 and 412.

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/span_body.hpp>

#include "embedded_resources.hpp"

namespace crv {

using FileResponse = boost::beast::http::response<boost::beast::http::span_body<const char>>;

FileResponse serve_embedded_file(const ResourceTable& table, const boost::beast::http::request_header<>& request);

// "len:stamp" in lower-case hexadecimal, between double quotes.
std::string entity_tag(const EmbeddedResource& resource);

}  // namespace crv
