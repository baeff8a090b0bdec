/*
 * Reads JSON text into a value tree and writes trees, strings and floating-point numbers back as
 * text. Reading is one pass of recursive descent: run() reads a single value, parse_value chooses
 * a reader by the first byte, and the container readers call parse_value again for their contents.
 * The same parser and writer code serves both tree types; only the insert overloads treat them
 * differently. The first failure stores its message with the position and returns false up through
 * the callers, so nothing may consume input after it. Writing is a matching recursion that appends
 * to one string, with floats passing through format_float and place_digits.
 */
#include "core/json/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "core/text.h"

namespace zl {
namespace {

// Containers may nest 128 deep: the outermost is read at depth 0, the 128th at depth 127, and a
// 129th fails. This bounds the parser's own recursion; write_value and repeated_in have no limit
// of their own and, for parsed trees, lean on this one.
constexpr int kMaxDepth = 128;

// Holds the state of a single parse, so each text needs a new Parser. The text is only viewed and
// must outlive it. peek() and advance() index without a check, so eof() has to be ruled out before
// either is called.
template <class J>
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Result<J> run() {
    J value;
    if (!parse_value(value, 0)) return fail(error_);
    skip_ws();
    // Input left after the value is an error. The offending byte is consumed first so that the
    // column includes it: "null1" reports column 5.
    if (pos_ < s_.size()) {
      advance();
      return fail(located("trailing characters"));
    }
    return value;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  // Counts the bytes consumed on the current line, not characters. It is 0 before the first byte
  // and again right after a line break.
  std::size_t column_ = 0;
  std::string error_;

  bool eof() const { return pos_ >= s_.size(); }
  char peek() const { return s_[pos_]; }
  // Moves position, line and column together; changing pos_ directly would make the reported
  // positions wrong.
  void advance() {
    if (s_[pos_] == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
    ++pos_;
  }
  std::string located(const std::string& what) const {
    return what + " at line " + std::to_string(line_) + " column " + std::to_string(column_);
  }
  // Takes the position at the moment of the call, which is why callers advance() past a bad byte
  // first. The constant false lets them fail with a single return statement.
  bool error(const std::string& what) {
    error_ = located(what);
    return false;
  }
  void skip_ws() {
    while (!eof() && (peek() == ' ' || peek() == '\n' || peek() == '\t' || peek() == '\r')) advance();
  }

  // `depth` is the number of containers around this value; the container readers pass their own
  // depth plus one.
  bool parse_value(J& out, int depth) {
    skip_ws();
    if (eof()) return error("EOF while parsing a value");
    const char c = peek();
    switch (c) {
      case '{':
        return parse_object(out, depth);
      case '[':
        return parse_array(out, depth);
      case '"': {
        std::string str;
        if (!parse_string(str)) return false;
        out = std::move(str);
        return true;
      }
      case 't':
        return parse_literal("true", out, J(true));
      case 'f':
        return parse_literal("false", out, J(false));
      case 'n':
        return parse_literal("null", out, J(nullptr));
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number(out);
        advance();
        return error("expected value");
    }
  }

  // Compares byte by byte so that a mismatch is reported where it occurs. What follows the word is
  // left to the caller: "truex" reads as true and then fails in run() as trailing characters.
  bool parse_literal(std::string_view word, J& out, J value) {
    for (char w : word) {
      if (eof()) return error("EOF while parsing a value");
      if (peek() != w) {
        advance();
        return error("expected ident");
      }
      advance();
    }
    out = std::move(value);
    return true;
  }

  bool parse_number(J& out) {
    const std::size_t start = pos_;
    const bool negative = peek() == '-';
    if (negative) advance();
    if (eof()) return error("EOF while parsing a value");
    // A leading zero must be the whole integer part: "0", "-0" and "0.5" pass, "01" fails.
    if (peek() == '0') {
      advance();
      if (!eof() && peek() >= '0' && peek() <= '9') {
        advance();
        return error("invalid number");
      }
    } else if (peek() >= '1' && peek() <= '9') {
      while (!eof() && peek() >= '0' && peek() <= '9') advance();
    } else {
      advance();
      return error("invalid number");
    }
    bool is_float = false;
    if (!eof() && peek() == '.') {
      is_float = true;
      advance();
      if (eof()) return error("EOF while parsing a value");
      if (!(peek() >= '0' && peek() <= '9')) {
        advance();
        return error("invalid number");
      }
      while (!eof() && peek() >= '0' && peek() <= '9') advance();
    }
    if (!eof() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      advance();
      if (!eof() && (peek() == '+' || peek() == '-')) advance();
      if (eof()) return error("EOF while parsing a value");
      if (!(peek() >= '0' && peek() <= '9')) {
        advance();
        return error("invalid number");
      }
      while (!eof() && peek() >= '0' && peek() <= '9') advance();
    }
    // The loops above have already held the token to JSON's grammar, so other forms that strtod
    // accepts, such as hexadecimal or "inf", cannot reach it.
    const std::string_view token = s_.substr(start, pos_ - start);
    if (!is_float) {
      const std::string_view digits = negative ? token.substr(1) : token;
      std::uint64_t magnitude = 0;
      const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
      // Fails when the digits exceed 64 bits, and the token then falls through to strtod:
      // 18446744073709551616 becomes a float, while one less is still held exactly as an unsigned
      // integer.
      if (ec == std::errc() && ptr == digits.data() + digits.size()) {
        if (!negative) {
          out = magnitude;
          return true;
        }
        // A negative zero, or a magnitude beyond 64-bit signed range, is held as a float.
        if (magnitude != 0 && magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
          // Negates in unsigned arithmetic, where wrapping is defined. For "-5", 0 - 5 wraps to
          // 2^64 - 5, which converts to -5; a magnitude of 2^63 gives the smallest signed value,
          // which could not be negated as a signed number.
          out = static_cast<std::int64_t>(0 - magnitude);
          return true;
        }
      }
    }
    // strtod needs a terminated string, and a view into the text has no terminator, hence the
    // copy.
    const std::string owned(token);
    char* end = nullptr;
    const double value = std::strtod(owned.c_str(), &end);
    // An overflow such as 1e400 comes back as infinity and is refused. A value too small for a
    // double passes, as zero or close to it.
    if (!std::isfinite(value)) return error("number out of range");
    out = value;
    return true;
  }

  bool parse_hex4(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      if (eof()) return error("EOF while parsing a string");
      const char c = peek();
      advance();
      std::uint32_t d = 0;
      if (c >= '0' && c <= '9') {
        d = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        d = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        d = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return error("invalid escape");
      }
      out = out * 16 + d;
    }
    return true;
  }

  // The caller must have seen the opening quote. Decoded text is appended to `out`, which callers
  // pass in empty; after a failure it may hold part of the string.
  bool parse_string(std::string& out) {
    advance();  // opening quote
    while (true) {
      if (eof()) return error("EOF while parsing a string");
      // Made unsigned because bytes from 0x80 up could be negative as plain char and would then
      // pass for control characters below.
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        advance();
        return true;
      }
      if (c < 0x20) {
        advance();
        return error("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (c == '\\') {
        advance();
        if (eof()) return error("EOF while parsing a string");
        const char e = peek();
        advance();
        switch (e) {
          case '"':
            out += '"';
            break;
          case '\\':
            out += '\\';
            break;
          case '/':
            out += '/';
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u': {
            std::uint32_t cp = 0;
            if (!parse_hex4(cp)) return false;
            if (cp >= 0xDC00 && cp <= 0xDFFF) return error("lone leading surrogate in hex escape");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u') {
                return error("unexpected end of hex escape");
              }
              advance();
              advance();
              std::uint32_t low = 0;
              if (!parse_hex4(low)) return false;
              if (low < 0xDC00 || low > 0xDFFF) return error("lone leading surrogate in hex escape");
              cp = 0x10000 + ((cp - 0xD800) << 10U) + (low - 0xDC00);
            }
            append_utf8(out, static_cast<char32_t>(cp));
            break;
          }
          default:
            return error("invalid escape");
        }
        continue;
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
        advance();
        continue;
      }
      // Takes all adjoining bytes from 0x80 up and checks them together. An ASCII byte cannot be
      // part of a multi-byte sequence, so stopping at one splits no valid character. If the run is
      // invalid, the error points at its first byte, not at the faulty one.
      std::size_t end = pos_;
      while (end < s_.size() && (static_cast<unsigned char>(s_[end]) >= 0x80)) ++end;
      const std::string_view run = s_.substr(pos_, end - pos_);
      if (!is_valid_utf8(run)) {
        advance();
        return error("invalid unicode code point");
      }
      out.append(run);
      while (pos_ < end) advance();
    }
  }

  // Assigning through the key makes a later value replace an earlier one: {"a":1,"a":2} keeps only
  // 2 here, while the overload below keeps both entries.
  static void insert(Json& object, std::string key, Json value) { object[std::move(key)] = std::move(value); }
  static void insert(OrderedJson& object, std::string key, OrderedJson value) {
    // Straight into the underlying list, so a repeated key stays visible to the readers.
    object.get_ref<OrderedJson::object_t&>().emplace_back(std::move(key), std::move(value));
  }

  bool parse_object(J& out, int depth) {
    if (depth + 1 > kMaxDepth) {
      advance();
      return error("recursion limit exceeded");
    }
    advance();
    out = J::object();
    skip_ws();
    if (eof()) return error("EOF while parsing an object");
    if (peek() == '}') {
      advance();
      return true;
    }
    while (true) {
      skip_ws();
      if (eof()) return error("EOF while parsing an object");
      if (peek() != '"') {
        advance();
        // An empty object has already returned, so a "}" found here follows a comma, as in
        // {"a":1,}.
        return error(peek_was_close_brace() ? "trailing comma" : "key must be a string");
      }
      std::string key;
      if (!parse_string(key)) return false;
      skip_ws();
      if (eof()) return error("EOF while parsing an object");
      if (peek() != ':') {
        advance();
        return error("expected `:`");
      }
      advance();
      J value;
      if (!parse_value(value, depth + 1)) return false;
      insert(out, std::move(key), std::move(value));
      skip_ws();
      if (eof()) return error("EOF while parsing an object");
      if (peek() == ',') {
        advance();
        continue;
      }
      if (peek() == '}') {
        advance();
        return true;
      }
      advance();
      return error("expected `,` or `}`");
    }
  }

  // Meant to be called after advance(): it looks at the byte just consumed, not at the next one.
  bool peek_was_close_brace() const { return pos_ > 0 && (s_[pos_ - 1] == '}' || s_[pos_ - 1] == ']'); }

  bool parse_array(J& out, int depth) {
    if (depth + 1 > kMaxDepth) {
      advance();
      return error("recursion limit exceeded");
    }
    advance();
    out = J::array();
    skip_ws();
    if (eof()) return error("EOF while parsing a list");
    if (peek() == ']') {
      advance();
      return true;
    }
    while (true) {
      skip_ws();
      // Catches [1,] before parse_value can call the bracket an unexpected value. At the end of
      // input parse_value reports instead, so "[1," fails as a missing value but "[1" as an
      // unfinished list.
      if (!eof() && peek() == ']' && !out.empty()) {
        advance();
        return error("trailing comma");
      }
      J value;
      if (!parse_value(value, depth + 1)) return false;
      out.push_back(std::move(value));
      skip_ws();
      if (eof()) return error("EOF while parsing a list");
      if (peek() == ',') {
        advance();
        continue;
      }
      if (peek() == ']') {
        advance();
        return true;
      }
      advance();
      return error("expected `,` or `]`");
    }
  }
};

// Bytes from 0x20 up, apart from the quote and backslash, are copied unchanged, so UTF-8 stays as
// it is and is not checked here.
void write_escaped(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4U];
          out += hex[c & 0xFU];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// `level` counts the containers around `v`. Items go on lines indented by level + 1 and the
// closing bracket by level; an indent of 0 writes no line breaks at all. Empty containers stay on
// one line in both forms.
template <class J>
void write_value(std::string& out, const J& v, int indent, int level) {
  const auto newline = [&](int lvl) {
    if (indent == 0) return;
    out += '\n';
    out.append(static_cast<std::size_t>(lvl) * static_cast<std::size_t>(indent), ' ');
  };
  switch (v.type()) {
    case nlohmann::detail::value_t::null:
    case nlohmann::detail::value_t::discarded:
      out += "null";
      break;
    case nlohmann::detail::value_t::boolean:
      out += v.template get<bool>() ? "true" : "false";
      break;
    case nlohmann::detail::value_t::number_unsigned:
      // Unsigned and signed numbers are read by their own types, since an unsigned value above the
      // signed maximum would not survive a signed read.
      out += std::to_string(v.template get<std::uint64_t>());
      break;
    case nlohmann::detail::value_t::number_integer:
      out += std::to_string(v.template get<std::int64_t>());
      break;
    case nlohmann::detail::value_t::number_float:
      out += format_f64(v.template get<double>());
      break;
    case nlohmann::detail::value_t::string:
      write_escaped(out, v.template get_ref<const std::string&>());
      break;
    case nlohmann::detail::value_t::binary:
      // JSON has no token for binary data, so its content is dropped.
      out += "null";
      break;
    case nlohmann::detail::value_t::array: {
      if (v.empty()) {
        out += "[]";
        break;
      }
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        newline(level + 1);
        write_value(out, item, indent, level + 1);
      }
      newline(level);
      out += ']';
      break;
    }
    case nlohmann::detail::value_t::object: {
      if (v.empty()) {
        out += "{}";
        break;
      }
      out += '{';
      bool first = true;
      // Follows the tree's own order, so a document's repeated keys are written out again too.
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        newline(level + 1);
        write_escaped(out, it.key());
        out += indent == 0 ? ":" : ": ";
        write_value(out, it.value(), indent, level + 1);
      }
      newline(level);
      out += '}';
      break;
    }
  }
}

// Places the decimal point in the shortest digits the way the float printers of the JSON writer do.
std::string place_digits(const char* sci, bool is_f32) {
  // `sci` is std::to_chars scientific output: [-]d[.ddd]e(+|-)xx
  std::string s(sci);
  std::string out;
  std::size_t i = 0;
  if (s[0] == '-') {
    out += '-';
    i = 1;
  }
  std::string digits;
  for (; i < s.size() && s[i] != 'e'; ++i) {
    if (s[i] != '.') digits += s[i];
  }
  // `i` rests on the "e", and atoi accepts the sign and padding after it: "+02" gives 2.
  const int exp10 = std::atoi(s.c_str() + i + 1);
  const int length = static_cast<int>(digits.size());
  // 26.5 arrives as 2.65e+01: digits "265", kk = 2, k = -1, so the point goes after two digits.
  // 100 arrives as 1e+02: digits "1", kk = 3, k = 2, so two zeros and ".0" follow.
  const int kk = exp10 + 1;   // 10^(kk-1) <= v < 10^kk
  const int k = kk - length;  // exponent of the last digit
  // Plain notation covers values from 1e-5 to below 1e16 for doubles, and from 1e-6 to below 1e13
  // for floats. Thus 1e-6 is written "1e-6" as a double but "0.000001" as a float.
  const int max_plain = is_f32 ? 13 : 16;
  const int min_small = is_f32 ? -6 : -5;
  if (k >= 0 && kk <= max_plain) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    // Keeps a whole number a float when it is read back, since parse_number makes an integer of a
    // token without a point or exponent.
    out += ".0";
  } else if (kk > 0 && kk <= max_plain) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > min_small && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else if (length == 1) {
    out += digits;
    out += 'e';
    out += std::to_string(kk - 1);
  } else {
    out += digits[0];
    out += '.';
    out += digits.substr(1);
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

// Converts in the type F itself: a float widened to double first would show digits it never had,
// 0.1 becoming 0.10000000149011612.
template <class F>
std::string format_float(F value, bool is_f32) {
  if (!std::isfinite(value)) return "null";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  // The longest shortest-form double takes 24 characters, so the buffer has ample room; one byte
  // is held back for the terminator.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof(buf) - 1, value, std::chars_format::scientific);
  *res.ptr = '\0';
  return place_digits(buf, is_f32);
}

template <class J>
bool repeated_in(const J& v) {
  if (v.is_array()) {
    for (const auto& item : v) {
      if (repeated_in(item)) return true;
    }
    return false;
  }
  if (!v.is_object()) return false;
  const auto& items = v.template get_ref<const typename J::object_t&>();
  // Views into the tree's own key strings, valid because the tree is not changed during the walk.
  std::unordered_set<std::string_view> keys;
  for (const auto& [key, value] : items) {
    if (!keys.insert(key).second || repeated_in(value)) return true;
  }
  return false;
}

}  // namespace

Result<Json> parse_json(std::string_view text) { return Parser<Json>(text).run(); }
Result<OrderedJson> parse_json_document(std::string_view text) { return Parser<OrderedJson>(text).run(); }

// Takes only documents, because a Json tree has already merged its repeated keys.
bool has_repeated_keys(const OrderedJson& doc) { return repeated_in(doc); }

std::string write_json(const Json& value) {
  std::string out;
  write_value(out, value, 0, 0);
  return out;
}
std::string write_json_pretty(const Json& value) {
  std::string out;
  write_value(out, value, 2, 0);
  return out;
}
std::string write_json(const OrderedJson& value) {
  std::string out;
  write_value(out, value, 0, 0);
  return out;
}
std::string write_json_pretty(const OrderedJson& value) {
  std::string out;
  write_value(out, value, 2, 0);
  return out;
}

std::string json_quote(std::string_view text) {
  std::string out;
  write_escaped(out, text);
  return out;
}

std::string format_f32(float value) { return format_float(value, true); }
std::string format_f64(double value) { return format_float(value, false); }

std::string json_f32(std::optional<float> value) {
  if (!value || !std::isfinite(*value)) return "null";
  return format_f32(*value);
}

}  // namespace zl
