#pragma once
// The single handler of the page's command calls, and the one boundary every call passes: whatever
// is thrown below it becomes the call's rejection, so each call gets exactly one answer.
#include <functional>
#include <memory>
#include <string>

#include "app/app_handle.h"
#include "commands/args.h"
#include "core/result.h"

namespace zl {

// Receives exactly one answer (compact JSON text) or one rejection text per handled call.
using Responder = std::function<void(Result<std::string>)>;

// Runs one call's work; an exception becomes the text "<who> panicked with message "<what>""
// (or "<who> panicked" when it carries no message). `who` names the call ("command x", "task y").
Result<std::string> run_guarded(const std::string& who, const std::function<Result<std::string>()>& work) noexcept;

// Handles a call of one of the program's commands and reports true; inline commands have answered
// when it returns, tasks answer later from their own thread. A name outside the table is left
// alone: false, nothing decoded, nothing answered.
bool dispatch(const std::string& command, InvokePayload payload, const std::shared_ptr<AppHandle>& app,
              Responder respond);

struct CommandDef;

// Starts `work` on a detached thread of its own; throws std::system_error when the system cannot
// start one.
using TaskStarter = void (*)(std::function<void()> work);
void start_detached_thread(std::function<void()> work);

// Runs a known command where its table entry says: inline, or on a worker of its own. A worker that
// cannot be started answers "task <name> failed to start: <reason>".
void run_command(const CommandDef& def, Args args, const std::shared_ptr<AppHandle>& app, Responder respond,
                 TaskStarter start = start_detached_thread);

// The text with which a name that no handler took is rejected.
std::string command_not_found_text(const std::string& command);

}  // namespace zl
