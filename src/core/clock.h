#pragma once
// The wall clock as whole units since the Unix epoch.
#include <cstdint>

#include "core/result.h"

namespace zl {

// Whole seconds since the Unix epoch; fails when the clock is set before it.
Result<std::uint64_t> unix_seconds_now();
// Whole milliseconds since the Unix epoch; fails the same way.
Result<std::uint64_t> unix_millis_now();

}  // namespace zl
