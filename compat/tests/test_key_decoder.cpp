// The byte decoder: each case is a list of chunks with a pause after each,
// decoded once chunk by chunk and once byte by byte, which must agree.
#include "crv-compat-key-decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Key {
  guint16 virtual_key;
  std::string text;
  // Compares both fields, so an arrow differs from plain text with the same bytes.
  bool operator== (const Key &other) const = default;
};

std::ostream &
operator<< (std::ostream &out, const Key &key)
{
  out << "{" << key.virtual_key << ",";
  // Hex keeps control bytes readable in a failure message. The unsigned type matters: 0xc3 in a
  // signed char would print as ffffffc3.
  for (unsigned char c : key.text)
    out << " " << std::hex << static_cast<int> (c) << std::dec;
  return out << "}";
}

Key text (const std::string &t) { return {CRV_COMPAT_VK_NONE, t}; }
const Key kEmpty = text ("");
const Key kEsc = text ("\033");
// Arrow keys are expected with this short text even when the input used the application form or
// carried modifiers.
const Key kUp = {CRV_COMPAT_VK_UP, "\033[A"};
const Key kDown = {CRV_COMPAT_VK_DOWN, "\033[B"};
const Key kRight = {CRV_COMPAT_VK_RIGHT, "\033[C"};
const Key kLeft = {CRV_COMPAT_VK_LEFT, "\033[D"};

struct Case {
  const char *name;
  std::vector<std::string> chunks;   // a pause follows each chunk
  std::vector<Key> keys;
};

// Builds ESC [, then "1;" once per unit of the maximum, then C. That is twice the maximum plus
// three bytes, all of them allowed in an arrow, so only the length can make the decoder refuse it.
std::string
overlong_arrow ()
{
  std::string sequence = "\033[";
  for (int i = 0; i < CRV_COMPAT_KEY_SEQUENCE_MAX; i++)
    sequence += "1;";
  return sequence + "C";
}

// The pauses separate two rules: ESC [ followed by a pause is given up, so a later A is plain
// text, while E2 86 waits through the pause for its 92. Bytes that can start nothing, as in FF 80
// C0 AF, give one empty key each.
const std::vector<Case> kCases = {
  {"ascii and control bytes", {"a Q\x01\x7f"}, {text ("a"), text (" "), text ("Q"), text ("\x01"), text ("\x7f")}},
  {"NUL has no character", {std::string (1, '\0')}, {kEmpty}},
  {"ESC alone after a pause", {"\033"}, {kEsc}},
  {"ESC twice", {"\033\033"}, {kEsc, kEsc}},
  {"ESC then a key after the pause", {"\033", "q"}, {kEsc, text ("q")}},
  {"arrows, normal form", {"\033[A\033[B\033[C\033[D"}, {kUp, kDown, kRight, kLeft}},
  {"arrows, application form", {"\033OA\033OB\033OC\033OD"}, {kUp, kDown, kRight, kLeft}},
  {"arrows with modifiers", {"\033[1;5C\033[1;2D\033[1;3A\033O5B"}, {kRight, kLeft, kUp, kDown}},
  {"function and editing keys", {"\033OP\033[15~\033[2~\033[Hx"}, {kEmpty, kEmpty, kEmpty, kEmpty, text ("x")}},
  {"private sequences are no arrows", {"\033[?1A\033[<0;3;4M"}, {kEmpty, kEmpty}},
  {"Alt with a key", {"\033x\033\xc3\xa9y"}, {kEmpty, kEmpty, text ("y")}},
  {"UTF-8 of two, three and four bytes", {"\xc3\xa9\xe2\x86\x92\xf0\x9f\x98\x80"},
   {text ("\xc3\xa9"), text ("\xe2\x86\x92"), text ("\xf0\x9f\x98\x80")}},
  {"UTF-8 waits across a pause", {"\xe2\x86", "\x92"}, {text ("\xe2\x86\x92")}},
  {"invalid bytes", {"\xff\x80\xc0\xaf"}, {kEmpty, kEmpty, kEmpty, kEmpty}},
  {"surrogate encoded as UTF-8", {"\xed\xa0\x80"}, {kEmpty}},
  {"UTF-8 cut short keeps the next key", {"\xc3q"}, {kEmpty, text ("q")}},
  {"sequence cut short keeps the next key", {"\033[1\033[A\033[\x01"}, {kEmpty, kUp, kEmpty, text ("\x01")}},
  {"sequence ended by a pause", {"\033[", "A"}, {kEmpty, text ("A")}},
  {"overlong sequence consumed whole", {overlong_arrow () + "x"}, {kEmpty, text ("x")}},
};

// Feeds bytes in pieces of at most step bytes; a pause after each chunk.
std::vector<Key>
decode (const Case &c, size_t step)
{
  // One decoder serves all chunks of a case, so a character cut by a pause can be completed by the
  // next chunk.
  CrvCompatKeyDecoder decoder;
  CrvCompatKey key;
  std::vector<Key> keys;

  crv_compat_key_decoder_init (&decoder);
  for (const std::string &chunk : c.chunks) {
    // With SIZE_MAX as the step, the first piece is the whole chunk and the addition ends the
    // loop; at starts from 0, so it cannot wrap.
    for (size_t at = 0; at < chunk.size (); at += step) {
      const auto *bytes = reinterpret_cast<const guint8 *> (chunk.data ()) + at;
      size_t left = std::min (step, chunk.size () - at);

      // A piece can hold several keys, and consumed can be 0: fed byte by byte, the 'q' after 0xc3
      // first ends the broken character and is then fed again as its own key.
      while (left > 0) {
        gsize consumed;

        if (crv_compat_key_decoder_feed (&decoder, bytes, left, &consumed, &key))
          keys.push_back ({key.virtual_key, key.text});
        bytes += consumed;
        left -= consumed;
      }
    }
    // Stands for the pause. It yields a key only if an unfinished one began with ESC.
    if (crv_compat_key_decoder_flush (&decoder, &key))
      keys.push_back ({key.virtual_key, key.text});
  }
  return keys;
}

class KeyDecoder : public testing::TestWithParam<Case> {};

TEST_P (KeyDecoder, GivesTheKeys)
{
  EXPECT_EQ (decode (GetParam (), SIZE_MAX), GetParam ().keys) << "whole chunks";
  // Single bytes make each key cross feed calls, which shows that no state is lost between them.
  EXPECT_EQ (decode (GetParam (), 1), GetParam ().keys) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P (Table, KeyDecoder, testing::ValuesIn (kCases),
                          [] (const testing::TestParamInfo<Case> &info) {
                            std::string name;
                            // GoogleTest accepts only letters, digits and underscores in these
                            // names, so "ESC twice" becomes "ESC_twice". Case names must stay
                            // distinct after this replacement.
                            for (char ch : std::string (info.param.name))
                              name += g_ascii_isalnum (ch) ? ch : '_';
                            return name;
                          });

}  // namespace
