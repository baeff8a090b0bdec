#pragma once
// The shell's own commands, named "module:command", behind the permission check.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/args.h"
#include "shell/shell_state.h"

namespace zl::shell {

struct CommandContext {
  ShellCore& core;
  WindowState& caller;
  const Json& raw;  // the argument object as sent (null for a bytes payload)
  const Args& args;
};

using ShellOp = Result<std::string> (*)(const CommandContext& ctx);

struct ShellCommand {
  std::string_view name;  // "module:command"
  ShellOp op;
};

// The commands the shell runs, by module.
std::span<const ShellCommand> app_commands();     // app, updater
std::span<const ShellCommand> event_commands();   // event
std::span<const ShellCommand> window_commands();  // window, webview
std::span<const ShellCommand> path_commands();    // path

// Every command name the page may be granted, the unsupported ones included, each module's in the
// order the page lists them.
std::vector<std::string_view> shell_command_names();

// Whether `command` names a module of the shell (the updater's only when its plug-in is in).
bool is_shell_command(const ShellCore& core, const std::string& command);

// Checks the caller's permission, then runs the command on the main thread.
Result<std::string> run_shell_command(ShellCore& core, WindowState& caller, bool local_page, const std::string& command,
                                      const InvokePayload& payload);

// The window named by an optional `label` argument, else the caller's.
Result<WindowState*> target_window(const CommandContext& ctx);

}  // namespace zl::shell
