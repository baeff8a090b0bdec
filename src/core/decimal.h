#pragma once
// Unsigned decimal numbers in outside text (headers, form replies, progress messages).
#include <cstdint>
#include <optional>
#include <string_view>

namespace zl {

// ASCII digits only, at least one, and the value within 64 bits; anything else (signs, spaces,
// other digits) is none. Leading zeros are allowed. Callers apply their own trimming first.
std::optional<std::uint64_t> parse_u64_digits(std::string_view text);

}  // namespace zl
