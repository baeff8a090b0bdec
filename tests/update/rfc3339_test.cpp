/*
 * Runs two tables of texts through check_rfc3339: one it must accept, one it must refuse with an
 * exact message. The refused texts mostly break a single part, so each message shows which part
 * stopped the check. The tests share no state, and a row can be added to either table by itself.
 */
#include "update/rfc3339.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

TEST(Rfc3339, AcceptsDateTimes) {
  // Covers the edges: lower-case t and z, second 60, and the largest offset, +23:59. The year 2000
  // has a February 29 because it divides by 400.
  const char* const good[] = {
      "2024-05-01T12:30:00Z",      "2024-05-01t12:30:00z",
      "1985-04-12T23:20:50.52Z",   "1996-12-19T16:39:57-08:00",
      "1990-12-31T23:59:60Z",      "1990-12-31T15:59:60.25-08:00",
      "2024-02-29T00:00:00+00:00", "2000-02-29T00:00:00.123456789+14:00",
      "0000-01-01T00:00:00Z",      "9999-12-31T23:59:59+23:59",
  };
  for (const char* text : good) {
    const auto r = check_rfc3339(text);
    EXPECT_TRUE(r.ok()) << text << ": " << r.error();
  }
}

TEST(Rfc3339, RefusesOtherTexts) {
  struct Case {
    const char* text;
    const char* error;
  };
  // 1900 divides by 100 but not by 400, so it has no February 29. "+01" ends where the colon is
  // due, while "+0100" has another character there, hence two different messages.
  const Case cases[] = {
      {"", "premature end of input in year"},
      {"yesterday", "invalid character in year"},
      {"2024-05-01", "premature end of input, expected 'T' between date and time"},
      {"2024-05-01 12:30:00Z", "expected 'T' between date and time"},
      {"2024-05-01T12:30:00", "premature end of input, expected a time offset"},
      {"2024-5-01T12:30:00Z", "invalid character in month"},
      {"2024-13-01T12:30:00Z", "month out of range"},
      {"2024-00-01T12:30:00Z", "month out of range"},
      {"2024-04-31T12:30:00Z", "day out of range"},
      {"2023-02-29T12:30:00Z", "day out of range"},
      {"1900-02-29T12:30:00Z", "day out of range"},
      {"2024-05-00T12:30:00Z", "day out of range"},
      {"2024-05-01T24:00:00Z", "hour out of range"},
      {"2024-05-01T12:60:00Z", "minute out of range"},
      {"2024-05-01T12:30:61Z", "second out of range"},
      {"2024-05-01T12:30:00.Z", "expected digits after the decimal point"},
      {"2024-05-01T12:30:00+0100", "expected ':' in the time offset"},
      {"2024-05-01T12:30:00+24:00", "offset hour out of range"},
      {"2024-05-01T12:30:00+01:60", "offset minute out of range"},
      {"2024-05-01T12:30:00+01", "premature end of input, expected ':' in the time offset"},
      {"2024-05-01T12:30:00Zjunk", "trailing input after the time offset"},
      {"2024-05-01T12:30:00UTC", "expected a time offset ('Z', '+hh:mm' or '-hh:mm')"},
      {"2024-05-01T12:30Z", "expected ':' after the minute"},
  };
  for (const auto& c : cases) {
    const auto r = check_rfc3339(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace zl
