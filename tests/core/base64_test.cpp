/*
 * Checks base64_decode against a table of accepted and refused texts, and base64_encode against
 * known pairs that are then decoded again. Decoding accepts missing padding but no spaces,
 * misplaced or surplus padding, or a single leftover character. A large buffer finally goes
 * through both functions.
 */
#include "core/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace zl {
namespace {

using namespace std::string_literals;

TEST(Base64, DecodesWhatTheBridgeSends) {
  struct Case {
    const char* text;
    bool ok;
    // A std::string, so that expected bytes may include zeros; the s suffix in the table keeps
    // them.
    std::string bytes;
  };
  const Case cases[] = {
      {"", true, ""},
      {"AA==", true, "\0"s},
      {"AAE=", true, "\0\1"s},
      {"/+8=", true, "\xff\xef"},
      {"aGVsbG8=", true, "hello"},
      {"aGVsbG8", true, "hello"},
      {"a GVs", false, ""},
      {"aGVs=bG8=", false, ""},
      {"a", false, ""},
      {"aGVsbG8===", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = base64_decode(c.text);
    ASSERT_EQ(r.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*r, c.bytes);
    } else {
      EXPECT_EQ(r.error(), "invalid Base64 text");
    }
  }
}

TEST(Base64, EncodesWithPaddingAndReadsBack) {
  const struct {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\0\xff\xfe"s, "AP/+"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base64_encode(c.bytes), c.text);
    EXPECT_EQ(*base64_decode(c.text), c.bytes);
  }
  // Longer than one slice of the encoder, and not a multiple of three.
  std::string big(3 * 65536 * 2 + 1, '\0');
  // Since 7 is odd, i * 7 runs through all 256 byte values before it repeats.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  const std::string text = base64_encode(big);
  // Each started group of three bytes gives four characters: 393217 bytes make 131073 groups and
  // 524292 characters.
  EXPECT_EQ(text.size(), (big.size() + 2) / 3 * 4);
  // A zero byte would mean that part of the output was sized but never filled.
  EXPECT_EQ(text.find('\0'), std::string::npos);
  EXPECT_EQ(*base64_decode(text), big);
}

}  // namespace
}  // namespace zl
