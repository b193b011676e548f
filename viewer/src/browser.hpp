#pragma once

#include <string>

namespace crv {

// Starts the browser on the URL without waiting for it: the program named by
// BROWSER when it holds a text, else xdg-open. It runs in a session of its
// own, without a shell, with standard input and output on /dev/null and no
// other descriptor of ours. Throws Error when it cannot be started.
void open_url(const std::string& url);

}  // namespace crv
