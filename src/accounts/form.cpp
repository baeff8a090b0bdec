/*
 * Turns name and value pairs into form-encoded text and back. form_encode and form_escape share
 * encode_component, which works byte by byte, while parse_form cuts the body at its separators
 * first and decodes afterwards, so an escaped "&" or "=" inside a value can't split a pair.
 */
#include "accounts/form.h"

#include "core/text.h"

namespace zl {
namespace {

std::string decode_component(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      // Both digits are valid here, so "%41" gives 4 * 16 + 1 = 65, the letter A. A "%" without
      // two hex digits after it is kept as it is.
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  // UTF-8 is checked once all bytes are joined, since one character may span several escapes.
  return utf8_lossy(out);
}

void encode_component(std::string& out, std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4U];
      out += hex[c & 0xFU];
    }
  }
}

}  // namespace

std::string form_encode(const FormFields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // Each field adds at least "=", so from the second one on `out` is not empty, even if names
    // and values are.
    if (!out.empty()) out += '&';
    encode_component(out, name);
    out += '=';
    encode_component(out, value);
  }
  return out;
}

std::string form_escape(std::string_view value) {
  std::string out;
  encode_component(out, value);
  return out;
}

FormFields parse_form(std::string_view body) {
  FormFields out;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view pair = body.substr(start, end - start);
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      if (eq == std::string_view::npos) {
        out.emplace_back(decode_component(pair), "");
      } else {
        out.emplace_back(decode_component(pair.substr(0, eq)), decode_component(pair.substr(eq + 1)));
      }
    }
    start = end + 1;
  }
  return out;
}

}  // namespace zl
