#pragma once
// Text helpers shared by the readers, the HTTP layer and the argument checks: UTF-8, ASCII
// classes, replacing, and the components of "/"-separated names.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zl {

bool is_valid_utf8(std::string_view bytes);

// The length of `bytes` without the start of a character cut off by their end (one to three bytes
// that would begin a valid sequence if more followed); invalid bytes are left for is_valid_utf8.
std::size_t utf8_whole_length(std::string_view bytes);

// Each invalid sequence becomes U+FFFD (maximal subparts, as the WHATWG decoder does).
std::string utf8_lossy(std::string_view bytes);

// The first `count` Unicode scalar values of valid UTF-8 text (all of it when shorter).
std::string_view utf8_prefix(std::string_view text, std::size_t count);

// Removes Unicode White_Space from both ends of valid UTF-8 text.
std::string_view trim_unicode_whitespace(std::string_view text);

// Decodes the code point at `pos` of valid UTF-8 text and advances `pos`.
char32_t utf8_next(std::string_view text, std::size_t& pos);

bool is_unicode_whitespace(char32_t c);

void append_utf8(std::string& out, char32_t c);

// ASCII only: a code point (or a char, whose bytes past 0x7F are never digits) that is '0' to '9'.
constexpr bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

// The value of an ASCII hexadecimal digit of either case; -1 for anything else.
constexpr int hex_value(char32_t c) {
  if (is_digit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a') + 10;
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A') + 10;
  return -1;
}

// Every `from` in `text` replaced by `to`, left to right, each replacement never read again.
// `from` must not be empty.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

// The components of a "/"-separated name, in order, as views into it: empty ones (a leading,
// doubled or trailing "/") and "." are dropped, ".." is kept for the caller to judge.
std::vector<std::string_view> split_path_components(std::string_view name);

}  // namespace zl
