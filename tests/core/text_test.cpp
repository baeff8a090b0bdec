#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace zl
