/*
 * Takes a command from its name to an answer given through the responder. dispatch finds the table
 * row, and run_command runs the operation on the calling thread or hands it to a new one.
 * Operations run inside run_guarded, which turns exceptions into ordinary failures.
 */
#include "commands/dispatcher.h"

#include <exception>
#include <system_error>
#include <thread>

#include "commands/commands.h"

namespace zl {
namespace {

// Gives "command open_url" for an inline row and "task launch_game" for the others, used to open
// the panic texts.
std::string caller_name(const CommandDef& def) {
  return (def.runs == Runs::Inline ? "command " : "task ") + std::string(def.name);
}

}  // namespace

// An exception that escaped a thread's function would end the whole program, so it is caught here
// and becomes the command's error.
Result<std::string> run_guarded(const std::string& who, const std::function<Result<std::string>()>& work) noexcept {
  try {
    return work();
  } catch (const std::exception& e) {
    return fail(who + " panicked with message \"" + e.what() + "\"");
  } catch (...) {
    return fail(who + " panicked");
  }
}

std::string command_not_found_text(const std::string& command) { return "command " + command + " not found"; }

// On false the responder has not been called, so answering is left to the caller.
bool dispatch(const std::string& command, InvokePayload payload, const std::shared_ptr<AppHandle>& app,
              Responder respond) {
  const CommandDef* def = find_command(command);
  if (def == nullptr) return false;
  run_command(*def, Args(command, std::move(payload)), app, std::move(respond));
  return true;
}

// Nothing joins the thread, so `work` must own or keep alive what it uses. The std::thread
// constructor throws std::system_error when no thread can be started.
void start_detached_thread(std::function<void()> work) { std::thread(std::move(work)).detach(); }

void run_command(const CommandDef& command, Args args, const std::shared_ptr<AppHandle>& app, Responder respond,
                 TaskStarter start) {
  // Workers keep this pointer after the function returns, so `command` must outlive them, as the
  // static table's rows do.
  const CommandDef* def = &command;
  const std::string who = caller_name(*def);
  // Copying `app` keeps the handle alive until the worker ends. The inner lambda may capture by
  // reference because run_guarded calls it before returning.
  const auto guarded = [def, who, app](const Args& a) { return run_guarded(who, [&] { return def->op(a, app); }); };
  if (def->runs == Runs::Inline) {
    respond(guarded(args));
    return;
  }
  // The worker gets its own copy of the responder, so that when no thread starts, this one still
  // answers the call; a started worker answers it alone.
  const auto started = run_guarded(who, [&]() -> Result<std::string> {
    std::function<void()> work;
    if (def->runs == Runs::Task) {
      work = [guarded, args = std::move(args), respond] { respond(guarded(args)); };
    } else {
      work = [guarded, args = std::move(args), respond] {
        // Answers before the work begins, so the operation's result, even a failure, is dropped.
        respond(std::string("null"));
        (void)guarded(args);
      };
    }
    // Caught here to report a failed start; left to run_guarded, it would read as a panic of the
    // task.
    try {
      start(std::move(work));
    } catch (const std::system_error& e) {
      return fail("task " + std::string(def->name) + " failed to start: " + e.what());
    }
    // Only marks a successful start; this empty text is not sent to the page.
    return std::string();
  });
  if (!started.ok()) respond(started.failure());
}

}  // namespace zl
