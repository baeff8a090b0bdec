/*
 * Finds a command by name and runs its operation either on the calling thread or on a detached
 * one. dispatch looks the name up, wraps the payload in Args and passes both to run_command, which
 * picks the thread and calls the operation through run_guarded, where an exception becomes a
 * failed Result. A worker owns its arguments, its responder and a share of the app handle, so the
 * caller may return at once.
 */
#include "main/dispatcher.h"

#include <exception>
#include <thread>

#include "main/commands.h"

namespace zl {
namespace {

// Runs an operation so that the call always gets its one answer, whatever is thrown below.
Result<std::string> run_guarded(const CommandDef& def, const Args& args, const std::shared_ptr<AppHandle>& app) {
  const std::string who = (def.runs == Runs::Inline ? "command " : "task ") + std::string(def.name);
  try {
    return def.op(args, app);
  } catch (const std::exception& e) {
    return fail(who + " panicked with message \"" + e.what() + "\"");
  } catch (...) {
    return fail(who + " panicked");
  }
}

}  // namespace

std::string command_not_found_text(const std::string& command) { return "command " + command + " not found"; }

bool dispatch(const std::string& command, InvokePayload payload, const std::shared_ptr<AppHandle>& app,
              Responder respond) {
  const CommandDef* def = find_command(command);
  if (def == nullptr) return false;
  run_command(*def, Args(command, std::move(payload)), app, std::move(respond));
  return true;
}

void run_command(const CommandDef& command, Args args, const std::shared_ptr<AppHandle>& app, Responder respond) {
  // Workers capture this pointer, not a copy, so the CommandDef must outlive every thread started
  // for it.
  const CommandDef* def = &command;
  switch (def->runs) {
    case Runs::Inline:
      respond(run_guarded(*def, args, app));
      break;
    case Runs::Task:
      std::thread([def, args = std::move(args), app, respond = std::move(respond)] {
        respond(run_guarded(*def, args, app));
      }).detach();
      break;
    case Runs::TaskNotAwaited:
      std::thread([def, args = std::move(args), app, respond = std::move(respond)] {
        // The answer goes out before the operation starts; its result is dropped, so the caller
        // sees null even if the operation fails.
        respond(std::string("null"));
        (void)run_guarded(*def, args, app);
      }).detach();
      break;
  }
}

}  // namespace zl
