/*
 * Checks that parse_u64_digits takes ASCII digits alone and gives nullopt for everything else,
 * including empty text, signs, spaces and values beyond 64 bits.
 */
#include "core/decimal.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

TEST(Decimal, DigitsOnlyWithin64Bits) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"000000000000000000000018446744073709551615", 18446744073709551615ULL},
      {"", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"\xd9\xa1", std::nullopt},  // ARABIC-INDIC DIGIT ONE
  };
  // The value sets the limit, not the number of digits: leading zeros before 18446744073709551615
  // are fine, while one more than that overflows.
  for (const auto& c : cases) EXPECT_EQ(parse_u64_digits(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace zl
