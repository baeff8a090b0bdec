#pragma once
// The command table: each command's name, where it runs, and its operation (which decodes the
// arguments in the table's order and answers compact JSON text).
#include <memory>
#include <span>
#include <string>

#include "app/app_handle.h"
#include "commands/args.h"
#include "core/result.h"

namespace zl {

enum class Runs {
  Inline,         // on the calling thread
  Task,           // on a worker of its own; answered when the operation finishes
  TaskNotAwaited  // decoded and started on a worker; answered null at once
};

using CommandOp = Result<std::string> (*)(const Args& args, const std::shared_ptr<AppHandle>& app);

struct CommandDef {
  const char* name;
  Runs runs;
  CommandOp op;  // nullptr while the command is not built: the name then stays unhandled
};

const CommandDef* find_command(const std::string& name);

// The eighteen entries, built or not, in the table's order.
std::span<const CommandDef> command_table();

}  // namespace zl
