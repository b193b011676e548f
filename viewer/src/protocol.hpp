#pragma once
// The viewer messages: JSON objects, one per WebSocket text frame. The server
// writes NewDot, DotRemoved and Snapshot with sorted keys in compact form and
// reads IncomingMessage from every client.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "frame.hpp"

namespace crv {

// The compact texts of the messages, keys in sorted order. They never fail:
// text that is not UTF-8 is replaced.
std::string new_dot_message(std::string_view name, std::string_view content, std::uint64_t creation_time);
// The same text, made into a frame of the arena.
Frame new_dot_frame(std::string_view name, std::string_view content, std::uint64_t creation_time,
                    FrameArena& frames);
std::string dot_removed_message(std::string_view name, std::uint64_t creation_time);
// Always {"type":"Snapshot"}.
std::string snapshot_message();

enum class IncomingMessageType { Hello = 0, Snapshot = 1 };

struct IncomingMessage {
  IncomingMessageType type;
};

// What a received text lacks, followed by " at line L column C".
class MessageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads one received text; throws MessageError. Nesting deeper than
// kMaxNesting is an error, so no text can exhaust the stack.
IncomingMessage read_incoming_message(std::string_view text);

inline constexpr int kMaxNesting = 128;

}  // namespace crv
