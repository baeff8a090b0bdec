#pragma once
// Standard Base64 (RFC 4648 alphabet with "+" and "/").
#include <string>
#include <string_view>

#include "core/result.h"

namespace zl {

// Padded with "=", no line breaks.
std::string base64_encode(std::string_view bytes);

// Padding optional; fails with "invalid Base64 text" on any other character, on text after the
// padding, and on a length no encoder gives.
Result<std::string> base64_decode(std::string_view text);

}  // namespace zl
