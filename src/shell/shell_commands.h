#pragma once
// The shell's own commands, named "module:command", behind the permission check.
#include <span>
#include <string>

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
  const char* module;
  const char* name;
  ShellOp op;  // nullptr: granted but not available on this platform
};

std::span<const ShellCommand> shell_commands();

// Whether `command` names a module of the shell (the updater's only when its plug-in is in).
bool is_shell_command(const ShellCore& core, const std::string& command);

// Checks the caller's permission, then runs the command on the main thread.
Result<std::string> run_shell_command(ShellCore& core, WindowState& caller, bool local_page, const std::string& command,
                                      const InvokePayload& payload);

// The window named by an optional `label` argument, else the caller's.
Result<WindowState*> target_window(const CommandContext& ctx);

// Answers of the window and webview modules.
Result<std::string> window_query(const CommandContext& ctx, const std::string& name);
// Answers of the path module.
Result<std::string> path_command(const CommandContext& ctx, const std::string& name);

}  // namespace zl::shell
