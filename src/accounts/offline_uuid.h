#pragma once
#include <string>
#include <string_view>

namespace zl {

// The name-based UUID of an offline player: MD5 of "OfflinePlayer:" + name laid out as version 3.
std::string offline_uuid(std::string_view name);

}  // namespace zl
