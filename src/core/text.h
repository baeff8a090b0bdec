#pragma once
// UTF-8 helpers shared by the readers, the HTTP layer and the argument checks.
#include <cstddef>
#include <string>
#include <string_view>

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

}  // namespace zl
