#pragma once
// The shell's own permission check, resolved from the configuration's capabilities.
#include <set>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "core/result.h"

namespace zl::shell {

struct ResolvedCapability {
  std::string identifier;
  std::set<std::string> windows;
  bool remote = false;
  std::set<std::string> commands;  // "module:command"
};

struct Grants {
  std::vector<ResolvedCapability> capabilities;
};

// Expands every capability's permissions down to commands; an unknown or cyclic permission fails.
Result<Grants> resolve_grants(const SecurityConfig& security);

// Every command granted anywhere, for tests and diagnostics.
std::set<std::string> granted_commands(const Grants& grants);

// Whether the page in window `label` may call the shell command; `local_page` is true for the
// program's own origin. The refusal names the command and the window.
Result<void> check_command(const Grants& grants, const std::string& label, bool local_page, const std::string& command);

}  // namespace zl::shell
