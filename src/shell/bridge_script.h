#pragma once
#include <string>

#include "shell/shell_state.h"

namespace zl::shell {

// The name of the script message channel that the bridge posts calls to.
inline constexpr const char* kChannel = "zelto";

// The script injected at document start into the window's own pages: it defines the global
// script object `window.__ZELTO__` with the configured modules.
std::string bridge_script(const ShellCore& core, const WindowState& window);

}  // namespace zl::shell
