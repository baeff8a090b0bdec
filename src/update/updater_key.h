#pragma once
#include <string_view>

namespace zl {

// Whether an updater public key is built in: non-empty once white space is trimmed from both ends.
bool updater_configured(std::string_view updater_pubkey);

}  // namespace zl
