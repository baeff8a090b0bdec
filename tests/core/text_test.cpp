#include "core/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zl {
namespace {

TEST(Utf8WholeLength, DropsOnlyACharacterCutOffByTheEnd) {
  struct Case {
    std::string bytes;
    std::size_t length;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\xC3\xA9", 3},          // é whole
      {"a\xC3", 1},              // é cut after its first byte
      {"a\xE2\x82", 1},          // € cut after two of three
      {"a\xF0\x9F\x98", 1},      // 😀 cut after three of four
      {"a\xF0\x9F\x98\x80", 5},  // 😀 whole
      {"a\xFF", 2},              // never a lead byte: left for the validity test
      {"a\xE0\x80", 3},          // not the start of any valid sequence
      {"\xC3(\xC3", 3},          // the invalid pair before the end stays
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_whole_length(c.bytes), c.length) << c.bytes;
}

TEST(AsciiDigits, OnlyAsciiDigitsHaveValues) {
  struct Case {
    char32_t c;
    bool digit;
    int hex;
  };
  const Case cases[] = {
      {U'0', true, 0},        {U'9', true, 9},   {U'a', false, 10},  {U'f', false, 15}, {U'A', false, 10},
      {U'F', false, 15},      {U'g', false, -1}, {U'G', false, -1},  {U'/', false, -1}, {U':', false, -1},
      {U'@', false, -1},      {U'`', false, -1}, {U'\0', false, -1}, {U' ', false, -1}, {U'\uFF10', false, -1},
      {U'\u0661', false, -1},  // full-width and Arabic-Indic digits are not ASCII
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_digit(c.c), c.digit) << static_cast<std::uint32_t>(c.c);
    EXPECT_EQ(hex_value(c.c), c.hex) << static_cast<std::uint32_t>(c.c);
  }
  // A byte past 0x7F in a char (negative where char is signed) is never a digit.
  for (const char byte : {'\x80', '\xB0', '\xC0', '\xFF'}) {
    EXPECT_FALSE(is_digit(byte)) << int(byte);
    EXPECT_EQ(hex_value(byte), -1) << int(byte);
  }
}

TEST(ReplaceAll, ReplacesEachOccurrenceOnce) {
  struct Case {
    std::string text, from, to, expected;
  };
  const Case cases[] = {
      {"", "a", "b", ""},
      {"abc", "x", "y", "abc"},
      {"aaa", "a", "b", "bbb"},
      {"aaaa", "aa", "a", "aa"},  // matches do not overlap
      {"aa", "a", "aa", "aaaa"},  // the replacement is never searched again
      {"a-b-c", "-", "", "abc"},  // to nothing
      {"${arch}/${arch}", "${arch}", "64", "64/64"},
      {"secret and secret!", "secret", "***", "*** and ***!"},
  };
  for (const auto& c : cases) EXPECT_EQ(replace_all(c.text, c.from, c.to), c.expected) << c.text;
}

TEST(SplitPathComponents, DropsEmptyAndDotKeepsDotDot) {
  struct Case {
    std::string name;
    std::vector<std::string_view> parts;
  };
  const Case cases[] = {
      {"", {}},
      {"/", {}},
      {"a", {"a"}},
      {"a/b/c", {"a", "b", "c"}},
      {"/a//b/", {"a", "b"}},
      {"./a/./b/.", {"a", "b"}},
      {"a/../b/..", {"a", "..", "b", ".."}},
      {"...", {"..."}},
      {".a/b.", {".a", "b."}},
      {"a\\b", {"a\\b"}},  // only "/" separates
  };
  for (const auto& c : cases) EXPECT_EQ(split_path_components(c.name), c.parts) << c.name;
}

}  // namespace
}  // namespace zl
