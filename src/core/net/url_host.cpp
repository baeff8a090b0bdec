#include <idn2.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/net/url_parts.h"
#include "core/text.h"

namespace zl::url_parts {
namespace {

constexpr std::string_view kForbiddenHost{"\0\t\n\r #/:<>?@[\\]^|", 17};

bool is_forbidden_host(char c) { return kForbiddenHost.find(c) != std::string_view::npos; }

bool is_forbidden_domain(char c) {
  const auto b = static_cast<unsigned char>(c);
  return is_forbidden_host(c) || b < 0x20 || c == '%' || b == 0x7F;
}

bool is_ascii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// One dotted part of an IPv4 address: decimal, octal with a leading 0, or hexadecimal after 0x.
// Values beyond 32 bits are clamped: they fail later all the same.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    const int digit = hex_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = value * radix + static_cast<unsigned>(digit);
    if (value > (std::uint64_t{1} << 40U)) value = std::uint64_t{1} << 40U;
  }
  return value;
}

// Whether the last label is a number, which makes the host an IPv4 address (or a failure).
bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const auto n = parse_ipv4_number(part);
    if (!n) return fail("invalid IPv4 address");
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail("invalid IPv4 address");
  }
  const std::uint64_t last = numbers.back();
  if (last >= (std::uint64_t{1} << (8U * (5 - numbers.size())))) return fail("invalid IPv4 address");
  std::uint64_t address = last;
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8U * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> static_cast<unsigned>(shift)) & 0xFFU);
  }
  return out;
}

Result<std::array<std::uint16_t, 8>> parse_ipv6_pieces(std::string_view in) {
  const auto bad = [] { return fail("invalid IPv6 address"); };
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return bad();
    p += 2;
    compress = ++piece;
  }
  while (p < in.size()) {
    if (piece == 8) return bad();
    if (in[p] == ':') {
      if (compress) return bad();
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && p < in.size() && hex_value(in[p]) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(in[p]));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return bad();
      p -= length;
      if (piece > 6) return bad();
      int numbers_seen = 0;
      while (p < in.size()) {
        if (numbers_seen > 0) {
          if (in[p] != '.' || numbers_seen >= 4) return bad();
          ++p;
        }
        if (!is_digit(at(p))) return bad();
        std::optional<unsigned> v4;
        while (is_digit(at(p))) {
          const auto digit = static_cast<unsigned>(in[p] - '0');
          if (!v4) {
            v4 = digit;
          } else if (*v4 == 0) {
            return bad();
          } else {
            v4 = *v4 * 10 + digit;
          }
          if (*v4 > 255) return bad();
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return bad();
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (p >= in.size()) return bad();
    } else if (p < in.size()) {
      return bad();
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return bad();
  }
  return address;
}

std::string serialise_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (compress && i == *compress) {
      out += i == 0 ? "::" : ":";
      i += best - 1;
      continue;
    }
    std::string piece;
    unsigned v = address[i];
    do {
      piece.insert(piece.begin(), kHex[v & 0xFU]);
      v >>= 4U;
    } while (v != 0);
    out += piece;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

bool has_forbidden_domain(std::string_view s) {
  for (const char c : s) {
    if (is_forbidden_domain(c)) return true;
  }
  return false;
}

// Code points that transitional processing maps differently: sharp s, final sigma, the joiners, and
// the capital sharp s that maps to a sharp s.
bool has_deviation(std::u32string_view domain) {
  for (const char32_t c : domain) {
    if (c == 0xDF || c == 0x1E9E || c == 0x3C2 || c == 0x200C || c == 0x200D) return true;
  }
  return false;
}

// Hebrew, Arabic and the other right-to-left blocks, presentation forms included: where the bidi
// rule can apply.
bool has_right_to_left(std::u32string_view domain) {
  for (const char32_t c : domain) {
    if ((c >= 0x590 && c <= 0x8FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
        (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF)) {
      return true;
    }
  }
  return false;
}

int idn2_call(const std::string& domain, int flags, std::string& result) {
  char* out = nullptr;
  const int rc = idn2_to_ascii_8z(domain.c_str(), &out, flags | IDN2_NO_ALABEL_ROUNDTRIP);
  if (rc == IDN2_OK) result = out;
  idn2_free(out);
  return rc;
}

// UTS #46 ToASCII, non-transitional, through libidn2. libidn2 also applies IDNA2008's list of
// disallowed code points, which refuses symbols and emoji that UTS #46 keeps ("☃.net"). For those
// it is asked again with transitional processing, which skips that list and maps every code point the
// same way when the domain holds no deviation character; that path skips the bidi rule too, so it
// is taken only for domains without right-to-left text.
Result<std::string> idna_to_ascii(const std::string& domain) {
  std::string result;
  int rc = idn2_call(domain, IDN2_NONTRANSITIONAL, result);
  if (rc == IDN2_DISALLOWED) {
    std::u32string code_points;
    std::size_t pos = 0;
    while (pos < domain.size()) code_points += utf8_next(domain, pos);
    if (!has_deviation(code_points) && !has_right_to_left(code_points))
      rc = idn2_call(domain, IDN2_TRANSITIONAL, result);
  }
  if (rc != IDN2_OK) return fail("invalid international domain name");
  return result;
}

// UTS #46 ToASCII as URLs use it. A domain of ASCII only is lower-cased and nothing more, even with
// labels that are not valid Punycode, as browsers keep such hosts.
Result<std::string> domain_to_ascii(const std::string& domain) {
  // The ASCII code points of a domain pass the mapping unchanged, so a forbidden one fails either way.
  if (has_forbidden_domain(domain)) return fail("invalid domain character");
  std::string result;
  if (is_ascii(domain)) {
    result = domain;
    for (char& c : result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  } else {
    ZL_TRY(result, idna_to_ascii(domain));
  }
  if (result.empty()) return fail("empty host");
  if (has_forbidden_domain(result)) return fail("invalid domain character");
  return result;
}

}  // namespace

Result<std::string> parse_host(std::string_view input, bool opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return fail("invalid IPv6 address");
    ZL_TRY(const auto address, parse_ipv6_pieces(input.substr(1, input.size() - 2)));
    return serialise_ipv6(address);
  }
  if (opaque) {
    for (const char c : input) {
      if (is_forbidden_host(c)) return fail("invalid host character");
    }
    std::string out;
    append_encoded(out, input, EncodeSet::kC0Control);
    return out;
  }
  ZL_TRY(std::string ascii, domain_to_ascii(utf8_lossy(percent_decode(input))));
  if (ends_in_number(ascii)) return parse_ipv4(ascii);
  return ascii;
}

}  // namespace zl::url_parts
