/*
 * Percent-encodes and percent-decodes URL text one byte at a time. Both append_encoded forms end
 * in the same loop: a code point is first turned into UTF-8, then each byte is looked up in the
 * chosen set and written either as it stands or as '%' and two upper-case hex digits. No set holds
 * '%' itself, so "%20" in the input passes through and is not encoded twice.
 */
#include <array>

#include "core/net/url_parts.h"
#include "core/text.h"

namespace zl::url_parts {
namespace {

bool in_set(unsigned char b, EncodeSet set) {
  // Controls, DEL and non-ASCII bytes belong to every set, so the switch decides just 0x20 to
  // 0x7E.
  if (b < 0x20 || b > 0x7E) return true;
  const auto any_of = [b](std::string_view chars) {
    return chars.find(static_cast<char>(b)) != std::string_view::npos;
  };
  switch (set) {
    case EncodeSet::kC0Control:
      return false;
    case EncodeSet::kFragment:
      return any_of(" \"<>`");
    case EncodeSet::kQuery:
      return any_of(" \"#<>");
    case EncodeSet::kSpecialQuery:
      return any_of(" \"#<>'");
    case EncodeSet::kPath:
      return any_of(" \"#<>?^`{}");
    case EncodeSet::kUserinfo:
      return any_of(" \"#<>?^`{}/:;=@[\\]|");
  }
  return true;
}

}  // namespace

void append_encoded(std::string& out, std::string_view utf8, EncodeSet set) {
  static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  for (const char ch : utf8) {
    const auto b = static_cast<unsigned char>(ch);
    if (in_set(b, set)) {
      out += '%';
      out += kHex[b >> 4U];
      out += kHex[b & 0xFU];
    } else {
      out += ch;
    }
  }
}

void append_encoded(std::string& out, char32_t c, EncodeSet set) {
  std::string utf8;
  append_utf8(utf8, c);
  append_encoded(out, utf8, set);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it is copied as it is: "%41" becomes "A", while "%4" and
    // "%zz" stay.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace zl::url_parts
