/*
 * Walks the text once from left to right with a single position shared by the helpers, each of
 * which checks its piece and moves the position past it. The first failure ends the walk through
 * the ZL_TRY macros, so later steps can rely on what earlier ones accepted. No date value is
 * built: the numbers serve the range checks alone.
 */
#include "update/rfc3339.h"

#include <string>

namespace zl {
namespace {

// Reads exactly `width` digits at `pos`, or fails naming the field.
Result<int> digits(std::string_view text, std::size_t& pos, std::size_t width, const char* field) {
  // Checked before the loop, so a text that ends inside a field is reported as too short even if
  // it also holds a wrong character.
  if (pos + width > text.size()) return fail(std::string("premature end of input in ") + field);
  int value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return fail(std::string("invalid character in ") + field);
    // "07" gives 0 * 10 + 0 = 0, then 0 * 10 + 7 = 7.
    value = value * 10 + (c - '0');
  }
  pos += width;
  return value;
}

// `allowed` is a set of alternatives, not a sequence: exactly one character is consumed, so "Tt"
// accepts either case.
Result<void> expect(std::string_view text, std::size_t& pos, std::string_view allowed, const char* what) {
  if (pos >= text.size()) return fail(std::string("premature end of input, expected ") + what);
  if (allowed.find(text[pos]) == std::string_view::npos) return fail(std::string("expected ") + what);
  ++pos;
  return {};
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `month` must already lie within 1..12, or the index leaves the table.
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Two digits at `pos` that must lie within low..high.
Result<int> field(std::string_view text, std::size_t& pos, int low, int high, const char* name) {
  ZL_TRY(const int value, digits(text, pos, 2, name));
  if (value < low || value > high) return fail(std::string(name) + " out of range");
  return value;
}

}  // namespace

Result<void> check_rfc3339(std::string_view text) {
  std::size_t pos = 0;
  ZL_TRY(const int year, digits(text, pos, 4, "year"));
  ZL_TRY_VOID(expect(text, pos, "-", "'-' after the year"));
  ZL_TRY(const int month, field(text, pos, 1, 12, "month"));
  ZL_TRY_VOID(expect(text, pos, "-", "'-' after the month"));
  // The upper limit needs the year and month read above: 2024-02-29 passes, 2023-02-29 is out of
  // range.
  ZL_TRY_VOID(field(text, pos, 1, days_in_month(year, month), "day"));
  ZL_TRY_VOID(expect(text, pos, "Tt", "'T' between date and time"));
  ZL_TRY_VOID(field(text, pos, 0, 23, "hour"));
  ZL_TRY_VOID(expect(text, pos, ":", "':' after the hour"));
  ZL_TRY_VOID(field(text, pos, 0, 59, "minute"));
  ZL_TRY_VOID(expect(text, pos, ":", "':' after the minute"));
  ZL_TRY_VOID(field(text, pos, 0, 60, "second"));
  if (pos < text.size() && text[pos] == '.') {
    // Starts after the point, so "00.Z" leaves `pos` at `start` and fails.
    const std::size_t start = ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == start) return fail("expected digits after the decimal point");
  }
  if (pos >= text.size()) return fail("premature end of input, expected a time offset");
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else {
    ZL_TRY_VOID(expect(text, pos, "+-", "a time offset ('Z', '+hh:mm' or '-hh:mm')"));
    ZL_TRY_VOID(field(text, pos, 0, 23, "offset hour"));
    ZL_TRY_VOID(expect(text, pos, ":", "':' in the time offset"));
    ZL_TRY_VOID(field(text, pos, 0, 59, "offset minute"));
  }
  if (pos != text.size()) return fail("trailing input after the time offset");
  return {};
}

}  // namespace zl
