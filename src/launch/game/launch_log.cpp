/*
 * Formats the launch log's header as text; writing it is left to the caller. One quoting routine
 * handles the paths, class name and arguments, decoding UTF-8 and escaping what could break a line
 * or go unseen in it. Lists always show the quoted form, single values only when it differs from
 * the raw text by more than its quotes.
 */
#include "launch/game/launch_log.h"

#include <unicode/uchar.h>

#include "core/text.h"

namespace zl {
namespace {

// Goes by Unicode general category. The plain space is let through first because it is itself a
// U_SPACE_SEPARATOR, a class refused so that look-alikes such as U+00A0 show as escapes.
bool is_printable(char32_t c) {
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

void append_hex_escape(std::string& out, char32_t c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[c & 0xFU]);
    c >>= 4U;
  } while (c != 0);
  out += "\\u{" + digits + "}";
}

void append_quoted(std::string& out, std::string_view raw) {
  // An empty `lossy` means `raw` is used as it stands. `text` may view `lossy`, which therefore
  // has to stay alive to the end.
  const std::string lossy = is_valid_utf8(raw) ? std::string() : utf8_lossy(raw);
  const std::string_view text = lossy.empty() ? raw : lossy;
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = utf8_next(text, pos);
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) || !is_printable(c)) {
          append_hex_escape(out, c);
        } else {
          out.append(text.substr(start, pos - start));
        }
    }
  }
  out += '"';
}

// A header value as it is when the list notation would change nothing in it, quoted and escaped
// otherwise: no value can break its line, and a bare value never starts with a quote.
std::string header_value(std::string_view raw) {
  std::string quoted;
  append_quoted(quoted, raw);
  // For abc the quoted form has 3 + 2 bytes and the same middle, so it stays bare; a tab inside
  // grows to two bytes and keeps the quotes.
  if (quoted.size() == raw.size() + 2 && quoted.compare(1, raw.size(), raw) == 0) return std::string(raw);
  return quoted;
}

}  // namespace

std::string log_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += ", ";
    append_quoted(out, items[i]);
  }
  out += ']';
  return out;
}

std::array<std::string, 5> launch_log_header(std::string_view java_path, std::string_view main_class,
                                             const std::vector<std::string>& jvm_shown,
                                             const std::vector<std::string>& game_shown) {
  return {
      "Zelto Launcher: launch log\n",
      "Java: " + header_value(java_path) + "\n",
      "Main: " + header_value(main_class) + "\n",
      "JVM args: " + log_list(jvm_shown) + "\n",
      "Game args: " + log_list(game_shown) + "\n",
  };
}

}  // namespace zl
