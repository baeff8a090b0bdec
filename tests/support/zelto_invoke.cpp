// Runs commands through the real dispatcher with a headless application handle and prints each
// event and each answer as one JSON object per line.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "commands/dispatcher.h"
#include "core/files/fs.h"
#include "core/json/json.h"
#include "support/headless_app.h"

namespace {

// Ends at the `keys:` heading on purpose: usage_error prints the setting names straight after it,
// then the text for --linger-ms.
constexpr const char* kUsage =
    "usage: zelto-invoke [--settings FILE] [--linger-ms N] COMMAND [JSON-ARGS] [-- COMMAND [JSON-ARGS]]...\n"
    "\n"
    "Runs COMMAND through the launcher's dispatcher without a window and prints one JSON object per\n"
    "line: {\"event\":NAME,\"payload\":PAYLOAD} for each event, then {\"ok\":ANSWER} or {\"err\":TEXT}.\n"
    "JSON-ARGS is the argument object (default {}). Commands separated by \"--\" run one after another\n"
    "in the same process (so they share the running game's record), each once the previous one has\n"
    "answered and its linger time has passed.\n"
    "\n"
    "  --settings FILE   a JSON object of string values overriding the built-in settings; keys:\n";

// Events can be printed from worker threads while main prints an answer. Holding this across the
// text, its newline and the flush keeps each JSON object whole on its own line.
std::mutex out_mu;

void print_line(const std::string& line) {
  std::lock_guard<std::mutex> lock(out_mu);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Returns 2 so that main can return the call directly. The --help branch prints the same text but
// drops this value and exits with 0.
int usage_error(const std::string& why) {
  std::cerr << "zelto-invoke: " << why << "\n" << kUsage;
  for (const auto& key : zl::settings_keys()) std::cerr << "                      " << key << "\n";
  std::cerr << "  --linger-ms N     keep printing events for N ms after each answer\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  zl::Settings settings = zl::builtin_settings();
  long long linger_ms = 0;
  int i = 1;
  // Options count only before the first command. The first argument that is not an option stops
  // the loop with `i` on it, and that is where the command parsing starts.
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      usage_error("help");
      return 0;
    }
    if (a == "--settings") {
      if (++i >= argc) return usage_error("--settings needs a file");
      auto text = zl::read_file(argv[i]);
      if (!text.ok()) return usage_error(std::string("--settings ") + argv[i] + ": " + text.error());
      auto applied = zl::apply_settings_json(settings, *text);
      if (!applied.ok()) return usage_error(std::string("--settings ") + argv[i] + ": " + applied.error());
    } else if (a == "--linger-ms") {
      if (++i >= argc) return usage_error("--linger-ms needs a number");
      char* end = nullptr;
      linger_ms = std::strtoll(argv[i], &end, 10);
      // Parsing has to stop at the terminator, so `250ms` is refused, and so is `-5`.
      if (*end != '\0' || linger_ms < 0) return usage_error("--linger-ms needs a whole number of milliseconds");
    } else {
      break;
    }
  }
  struct Call {
    std::string command;
    zl::Json args = zl::Json::object();
  };
  std::vector<Call> calls;
  // Every command is parsed before one is run, so a mistake in the last one means that none has
  // started. A trailing `--` comes back here with nothing left and is reported as a missing
  // COMMAND.
  while (true) {
    if (i >= argc) return usage_error("missing COMMAND");
    Call call{argv[i++]};
    if (i < argc && std::string(argv[i]) != "--") {
      auto parsed = zl::parse_json(argv[i++]);
      if (!parsed.ok()) return usage_error("JSON-ARGS: " + parsed.error());
      call.args = std::move(parsed).value();
    }
    calls.push_back(std::move(call));
    if (i >= argc) break;
    if (std::string(argv[i]) != "--") return usage_error("too many arguments");
    ++i;
  }

  // One handle serves all the commands, and its event callback is set before the first dispatch so
  // that early events are printed too.
  auto app = std::make_shared<zl::test::HeadlessApp>(settings);
  app->on_event = [](const zl::test::RecordedEvent& e) {
    print_line("{\"event\":" + zl::json_quote(e.name) + ",\"payload\":" + e.payload + "}");
  };

  for (const Call& call : calls) {
    std::mutex mu;
    std::condition_variable cv;
    bool answered = false;
    const auto answer = [&](const zl::Result<std::string>& r) {
      // Printed before `answered` is set, so this line is out before the loop can go on to the
      // next command.
      print_line(r.ok() ? "{\"ok\":" + *r + "}" : "{\"err\":" + zl::json_quote(r.error()) + "}");
      std::lock_guard<std::mutex> lock(mu);
      answered = true;
      // Notifying under the lock keeps the waiting loop from leaving this iteration and destroying
      // `cv` while the call is still in progress.
      cv.notify_all();
    };
    // When dispatch returns false the answer is given here; without it the wait below would never
    // end.
    if (!zl::dispatch(call.command, call.args, app, answer)) {
      answer(zl::fail(zl::command_not_found_text(call.command)));
    }
    {
      std::unique_lock<std::mutex> lock(mu);
      cv.wait(lock, [&] { return answered; });
    }
    if (linger_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(linger_ms));
  }
  // std::_Exit runs no destructors and need not flush stdio, hence this flush. The exit code is 0
  // even when a command answered with `err`, so callers have to read the printed lines.
  std::fflush(stdout);
  // Workers still running (a launch's watchers, say) are abandoned, as the launcher does at exit.
  std::_Exit(0);
}
