#pragma once
// The single handler of the page's command calls.
#include <functional>
#include <memory>
#include <string>

#include "core/app_handle.h"
#include "core/result.h"
#include "main/args.h"

namespace zl {

// Receives exactly one answer (compact JSON text) or one rejection text per handled call.
using Responder = std::function<void(Result<std::string>)>;

// Handles a call of one of the program's commands and reports true; inline commands have answered
// when it returns, tasks answer later from their own thread. A name outside the table is left
// alone: false, nothing decoded, nothing answered.
bool dispatch(const std::string& command, InvokePayload payload, const std::shared_ptr<AppHandle>& app,
              Responder respond);

struct CommandDef;

// Runs a known command where its table entry says: inline, or on a worker of its own.
void run_command(const CommandDef& def, Args args, const std::shared_ptr<AppHandle>& app, Responder respond);

// The text with which a name that no handler took is rejected.
std::string command_not_found_text(const std::string& command);

}  // namespace zl
