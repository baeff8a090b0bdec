/*
 * Checks the version parser from both ends: accepted text must split into the right parts and
 * render back unchanged, and refused text must come with an error message. The ordering test then
 * relies on the same parser to build its operands, so a parsing failure stops it before anything
 * is compared. Every test is a table walked by a loop, with the current text put in the failure
 * trace.
 */
#include "core/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SemVer, ParsesAndRendersBackUnchanged) {
  struct Case {
    const char* text;
    std::uint64_t major, minor, patch;
    std::vector<std::string> pre, build;
  };
  // Identifiers stay strings, so build "001" keeps its zeros and can be rendered back exactly. The
  // last row is the largest value a 64-bit number holds.
  const Case cases[] = {
      {"0.0.1", 0, 0, 1, {}, {}},
      {"1.2.0", 1, 2, 0, {}, {}},
      {"10.20.30-alpha.1", 10, 20, 30, {"alpha", "1"}, {}},
      {"1.0.0-0.3.7", 1, 0, 0, {"0", "3", "7"}, {}},
      {"1.0.0-x-y-z.--", 1, 0, 0, {"x-y-z", "--"}, {}},
      {"1.0.0+20130313144700", 1, 0, 0, {}, {"20130313144700"}},
      {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}},
      {"1.0.0+001", 1, 0, 0, {}, {"001"}},
      {"18446744073709551615.0.0", UINT64_MAX, 0, 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = zl::parse_semver(c.text);
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre, c.pre);
    EXPECT_EQ(v->build, c.build);
    EXPECT_EQ(zl::to_string(*v), c.text);
  }
}

TEST(SemVer, RefusesMalformedText) {
  // 18446744073709551616 is one past UINT64_MAX and must be an error, not wrap to 0. A leading
  // zero is refused in pre-release "01", though build "001" is accepted above.
  const char* const bad[] = {
      "",           "not-a-version",
      "1",          "1.2",
      "1.2.3.4",    "v1.2.3",
      " 1.2.3",     "1.2.3 ",
      "01.2.3",     "1.02.3",
      "1.2.03",     "1.2.3-",
      "1.2.3+",     "1.2.3-a..b",
      "1.2.3-01",   "1.2.3-a_b",
      "1.2.3+a..b", "1..3",
      "1.2.-3",     "a.b.c",
      "1.2.3-é",    "18446744073709551616.0.0",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    const auto v = zl::parse_semver(text);
    ASSERT_FALSE(v.ok());
    EXPECT_FALSE(v.error().empty());
  }
}

TEST(SemVer, OrdersByPrecedenceThenBuildMetadata) {
  // Each entry is strictly greater than the one before it.
  const char* const ascending[] = {
      "0.0.1",       "0.0.2",         "0.1.0",
      "1.0.0-0",     "1.0.0-2",       "1.0.0-10",
      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
      "1.0.0-rc.1",  "1.0.0",         "1.0.0+0",
      "1.0.0+00",    "1.0.0+1",       "1.0.0+10",
      "1.0.0+a",     "1.0.0+a.1",     "1.2.0",
      "1.10.0",      "2.0.0",
  };
  // Only neighbours are compared, so a new entry must go in its exact place.
  for (std::size_t i = 1; i < std::size(ascending); ++i) {
    SCOPED_TRACE(std::string(ascending[i - 1]) + " < " + ascending[i]);
    const auto lo = zl::parse_semver(ascending[i - 1]);
    const auto hi = zl::parse_semver(ascending[i]);
    ASSERT_TRUE(lo.ok() && hi.ok());
    EXPECT_TRUE(*lo < *hi);
    EXPECT_TRUE(*hi > *lo);
    EXPECT_FALSE(*lo == *hi);
  }
  EXPECT_TRUE(*zl::parse_semver("1.2.3-rc.1+b") == *zl::parse_semver("1.2.3-rc.1+b"));
}

}  // namespace
