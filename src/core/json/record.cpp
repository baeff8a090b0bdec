/*
 * Turns single JSON values into C++ values for the record reader and words the failures when a
 * type does not fit. The read functions test the type before they fetch, so a mismatch comes back
 * as a failed Result and not as an exception of the JSON library. Their messages share describe,
 * which uses debug_quote for strings.
 */
#include "core/json/record.h"

#include <limits>

namespace zl {
namespace {

// Quoted the way the reader's messages quote a string value: escapes for quotes, backslashes and
// control characters, everything else as is.
std::string debug_quote(const std::string& s) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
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
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 0x10) out += hex[c >> 4U];
          out += hex[c & 0xFU];
          out += '}';
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

template <class J>
std::string describe(const J& v) {
  switch (v.type()) {
    case nlohmann::detail::value_t::null:
      return "null";
    case nlohmann::detail::value_t::boolean:
      return std::string("boolean `") + (v.template get<bool>() ? "true" : "false") + "`";
    case nlohmann::detail::value_t::number_unsigned:
      return "integer `" + std::to_string(v.template get<std::uint64_t>()) + "`";
    case nlohmann::detail::value_t::number_integer:
      return "integer `" + std::to_string(v.template get<std::int64_t>()) + "`";
    case nlohmann::detail::value_t::number_float:
      return "floating point `" + format_f64(v.template get<double>()) + "`";
    case nlohmann::detail::value_t::string:
      return "string " + debug_quote(v.template get_ref<const std::string&>());
    case nlohmann::detail::value_t::array:
      return "sequence";
    case nlohmann::detail::value_t::object:
      return "map";
    // Covers binary values and the library's discarded marker.
    default:
      return "byte array";
  }
}

}  // namespace

std::string describe_unexpected(const Json& v) { return describe(v); }
std::string describe_unexpected(const OrderedJson& v) { return describe(v); }

template <class J>
Result<std::string> read_text(const J& v) {
  if (!v.is_string()) return fail("invalid type: " + describe(v) + ", expected a string");
  return v.template get<std::string>();
}

// Parsed non-negative integers are already unsigned; a signed one that is not negative can come
// from a tree built in code. A negative number has the right type but not the range, so -1 fails
// as an invalid value, while 5.0 fails as an invalid type.
template <class J>
Result<std::uint64_t> read_u64(const J& v) {
  if (v.is_number_unsigned()) return v.template get<std::uint64_t>();
  if (v.is_number_integer()) {
    const auto i = v.template get<std::int64_t>();
    if (i >= 0) return static_cast<std::uint64_t>(i);
    return fail("invalid value: " + describe(v) + ", expected u64");
  }
  return fail("invalid type: " + describe(v) + ", expected u64");
}

template <class J>
Result<bool> read_bool(const J& v) {
  if (!v.is_boolean()) return fail("invalid type: " + describe(v) + ", expected a boolean");
  return v.template get<bool>();
}

// The header only declares these templates, so each tree type that read_record is used with needs
// its instantiations here, or linking fails.
template Result<std::string> read_text(const Json&);
template Result<std::string> read_text(const OrderedJson&);
template Result<std::uint64_t> read_u64(const Json&);
template Result<std::uint64_t> read_u64(const OrderedJson&);
template Result<bool> read_bool(const Json&);
template Result<bool> read_bool(const OrderedJson&);

}  // namespace zl
