#pragma once
// Errors that carry a chain of texts: the outermost context first, then the
// causes it rests on.

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace crv {

class Error : public std::exception {
 public:
  explicit Error(std::string message) : chain_{std::move(message)} {}
  Error(std::string context, const Error& cause);

  // The outermost text.
  const char* what() const noexcept override { return chain_.front().c_str(); }
  const std::vector<std::string>& chain() const { return chain_; }

 private:
  std::vector<std::string> chain_;
};

// "context", then a blank line, "Caused by:" and the causes, one per line.
std::string format_error_chain(const Error& error);

// A start-up failure that ends the program with its message on standard error.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace crv
