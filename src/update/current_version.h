#pragma once
#include <string_view>

namespace zl {

// The version this build runs, against which the launcher manifest is compared; the same text as
// the configured application version.
std::string_view current_launcher_version();

}  // namespace zl
