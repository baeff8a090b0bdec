/*
 * Reads, orders and prints semantic versions. Parsing takes the text apart from its end: build
 * metadata after the first '+', then the pre-release after the first '-', and the remainder must
 * be exactly three numbers. Identifiers are kept as text, so digit strings of any length survive,
 * and comparison works out again for each one whether it is numeric. Printing a parsed version
 * gives back the text it came from.
 */
#include "core/semver.h"

#include <algorithm>

#include "core/text.h"

namespace zl {
namespace {

bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

bool is_ident_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

Result<std::uint64_t> parse_number(std::string_view s, const char* what) {
  if (s.empty()) return fail(std::string("empty ") + what + " version number");
  if (!all_digits(s)) return fail(std::string("unexpected character in ") + what + " version number");
  if (s.size() > 1 && s[0] == '0') return fail(std::string("invalid leading zero in ") + what + " version number");
  std::uint64_t v = 0;
  for (char c : s) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, since unsigned arithmetic would wrap silently. With v at
    // 1844674407370955161 a next digit of 5 just fits, giving 18446744073709551615, and a 6 is
    // refused.
    if (v > (UINT64_MAX - d) / 10) return fail(std::string("value of ") + what + " version number exceeds u64::MAX");
    v = v * 10 + d;
  }
  return v;
}

Result<std::vector<std::string>> parse_idents(std::string_view s, bool pre) {
  const char* what = pre ? "pre-release" : "build metadata";
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const std::string_view id = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    // A leading, trailing or doubled dot produces an empty piece, as does an empty list, so
    // "1.0.0-", "1.0.0-a." and "1.0.0-a..b" all fail here.
    if (id.empty()) return fail(std::string("empty identifier segment in ") + what);
    if (!std::all_of(id.begin(), id.end(), is_ident_char)) {
      return fail(std::string("unexpected character in ") + what + " identifier");
    }
    // "-01" is refused, but "-0", "-01a" and "+01" pass.
    if (pre && id.size() > 1 && id[0] == '0' && all_digits(id)) {
      return fail("invalid leading zero in pre-release identifier");
    }
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Numeric identifiers of any length by value; equal values with more leading zeros sort later.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  const auto strip = [](std::string_view s) {
    while (!s.empty() && s[0] == '0') s.remove_prefix(1);
    return s;
  };
  const std::string_view sa = strip(a), sb = strip(b);
  // Without leading zeros the longer digit string is the larger number, and equal lengths order as
  // text, so nothing is converted and nothing can overflow: 9 is below 10 by length, 12 below 13
  // by its last digit.
  if (auto c = sa.size() <=> sb.size(); c != 0) return c;
  if (auto c = sa.compare(sb) <=> 0; c != 0) return c;
  return a.size() <=> b.size();
}

std::strong_ordering compare_idents(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const bool na = all_digits(a[i]), nb = all_digits(b[i]);
    if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
    // Alphanumeric identifiers compare by byte, which puts upper case before lower case: "RC"
    // sorts before "alpha".
    const auto c = na ? compare_numeric(a[i], b[i]) : (a[i].compare(b[i]) <=> 0);
    if (c != 0) return c;
  }
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    // Relies on identifiers not being empty, as parse_idents ensures: an empty first one would
    // lose its dot.
    if (!out.empty()) out += '.';
    out += id;
  }
  return out;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  if (text.empty()) return fail("empty string, expected a semver version");
  SemVer v;
  std::string_view rest = text;
  // The '+' must be found before the '-', because build metadata may contain dashes: "1.0.0+a-b"
  // has no pre-release.
  const std::size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    ZL_TRY(v.build, parse_idents(rest.substr(plus + 1), false));
    rest = rest.substr(0, plus);
  }
  // The first dash ends the numbers and later ones belong to the identifiers: "1.0.0-a-b" has the
  // single identifier "a-b".
  const std::size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    ZL_TRY(v.pre, parse_idents(rest.substr(dash + 1), true));
    rest = rest.substr(0, dash);
  }
  const char* const names[] = {"major", "minor", "patch"};
  std::uint64_t* const parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = rest.find('.');
    ZL_TRY(*parts[i], parse_number(rest.substr(0, dot), names[i]));
    // The number is parsed before the missing dot is noticed, so "1.2" reads its minor number and
    // then fails naming patch, while "1." fails on an empty minor number.
    if (i < 2 && dot == std::string_view::npos) {
      return fail(std::string("unexpected end of input while parsing ") + names[i + 1] + " version number");
    }
    if (i == 2 && dot != std::string_view::npos) return fail("unexpected character '.' after patch version number");
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  return v;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release outranks every pre-release of the same numbers.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // Here both lists are empty or both are filled. The test above has to come first, as
  // compare_idents would put a release's empty list before any pre-release.
  if (auto c = compare_idents(a.pre, b.pre); c != 0) return c;
  // operator== rests on this result, so "1.0.0" and "1.0.0+1" are different versions.
  return compare_idents(a.build, b.build);
}

std::string to_string(const SemVer& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre.empty()) out += "-" + join(v.pre);
  if (!v.build.empty()) out += "+" + join(v.build);
  return out;
}

}  // namespace zl
