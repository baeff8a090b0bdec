#pragma once
#include <string>
#include <string_view>

#include "core/result.h"

namespace zl {

// Decodes a whole brotli stream (RFC 7932); a truncated or corrupt stream fails.
Result<std::string> brotli_decode(std::string_view compressed);

}  // namespace zl
