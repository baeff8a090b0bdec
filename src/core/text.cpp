/*
 * Checks, repairs, decodes, encodes and trims UTF-8, and splits or rewrites plain text. The
 * functions that accept arbitrary bytes rest on valid_sequence, which measures either one valid
 * sequence or the bad piece in its place. utf8_prefix and trim_unicode_whitespace step with
 * utf8_next, which does no checking, so unverified bytes have to pass is_valid_utf8 or utf8_lossy
 * first.
 */
#include "core/text.h"

#include <algorithm>

namespace zl {
namespace {

// Length of the valid sequence at `pos`, or 0 with `bad` set to the length of the maximal invalid subpart.
std::size_t valid_sequence(std::string_view s, std::size_t pos, std::size_t& bad) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(pos);
  // At least one byte is always reported, so a caller that skips `bad` bytes moves forward. For E2
  // 82 41 the 82 fits and raises it to 2, then 41 fails.
  bad = 1;
  if (c < 0x80) return 1;
  std::size_t need = 0;
  // These bounds apply to the second byte only; later bytes may be anything from 80 to BF.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    // E0 followed by less than A0 would be an overlong form, and ED followed by more than 9F a
    // surrogate.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    // F0 below 90 is overlong again; F4 above 8F would pass U+10FFFF.
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    // A lone continuation byte, C0 or C1 (overlong), or F5 and above.
    return 0;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (pos + i >= s.size()) return 0;
    const unsigned char cc = b(pos + i);
    const unsigned char l = i == 1 ? lo : 0x80;
    const unsigned char h = i == 1 ? hi : 0xBF;
    if (cc < l || cc > h) return 0;
    bad = i + 1;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t n = valid_sequence(bytes, pos, bad);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

std::size_t utf8_whole_length(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t n = valid_sequence(bytes, pos, bad);
    if (n != 0) {
      pos += n;
      continue;
    }
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    // Cut short means the fitting bytes reach the very end: for "a" E2 82, pos 1 plus bad 2 equals
    // size 3, and the answer is 1. A bad sequence with bytes after it yields the full length
    // instead.
    const bool cut_short = lead >= 0xC2 && lead <= 0xF4 && pos + bad == bytes.size();
    return cut_short ? pos : bytes.size();
  }
  return bytes.size();
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t n = valid_sequence(bytes, pos, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      pos += bad;
    } else {
      out.append(bytes.substr(pos, n));
      pos += n;
    }
  }
  return out;
}

char32_t utf8_next(std::string_view text, std::size_t& pos) {
  // `pos` must be below text.size(). E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
  const auto c = static_cast<unsigned char>(text[pos]);
  std::size_t len = 1;
  char32_t cp = c;
  if (c >= 0xF0) {
    len = 4;
    cp = c & 0x07U;
  } else if (c >= 0xE0) {
    len = 3;
    cp = c & 0x0FU;
  } else if (c >= 0xC0) {
    len = 2;
    cp = c & 0x1FU;
  }
  for (std::size_t i = 1; i < len && pos + i < text.size(); ++i) {
    cp = (cp << 6U) | (static_cast<unsigned char>(text[pos + i]) & 0x3FU);
  }
  pos += len;
  return cp;
}

std::string_view utf8_prefix(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < count && pos < text.size(); ++i) utf8_next(text, pos);
  return text.substr(0, pos);
}

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    // Decoding moves a copy, so the first character that is not blank stays in the result.
    std::size_t next = start;
    if (!is_unicode_whitespace(utf8_next(text, next))) break;
    start = next;
  }
  std::size_t end = start;
  std::size_t pos = start;
  while (pos < text.size()) {
    const char32_t c = utf8_next(text, pos);
    // `end` follows the last character that is not blank, so inner blanks survive: " a b " gives
    // start 1, end 4. Text of blanks alone leaves both at its size, an empty view.
    if (!is_unicode_whitespace(c)) end = pos;
  }
  return text.substr(start, end - start);
}

// Expects a scalar value; nothing here refuses a surrogate. U+00E9 takes two bytes, C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // Stepping over the replacement lets "a" become "aa" without matching its own output.
  for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

std::vector<std::string_view> split_path_components(std::string_view name) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= name.size();) {
    // Without a further "/" the component runs to the end, and the next start, size + 1, ends the
    // loop. "/a//./b" gives "a" and "b".
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

}  // namespace zl
