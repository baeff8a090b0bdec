#pragma once
// The launcher's own JVM flags: native-library path, class path, JNA's folder, the first-thread
// start the macOS window needs, and the properties that tell the game it runs managed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zl {

inline constexpr std::uint16_t kAutojoinPort = 25565;

// Applied to the template list before placeholders are filled: every test compares template text.
// `autojoin_host` is the community's bare domain; `jna_dir` the folder JNA's dispatch library is
// unpacked into for the game.
void finish_jvm_arguments(std::vector<std::string>& jvm, std::string_view autojoin_host, std::string_view jna_dir);

}  // namespace zl
