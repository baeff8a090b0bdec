#pragma once
// The platform layer: one GTK window per configured window, a web view showing the embedded page,
// the bridge between the page and the program's command handler, and event delivery.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "commands/args.h"
#include "commands/dispatcher.h"
#include "config/app_config.h"
#include "core/result.h"

namespace zl::shell {

// Takes a page's call; reports whether it handled the name (the contract of zl::dispatch).
using CommandHandler = std::function<bool(const std::string& command, InvokePayload payload,
                                          const std::shared_ptr<AppHandle>& app, Responder respond)>;

// Runs once the shell is up, before the first window opens; a failure stops the run.
using SetupHook = std::function<Result<void>(AppHandle& app)>;

// The self-update's shell side: its commands and script module. It has no options of its own and
// reads its settings from the configuration's "updater" plug-in entry.
struct UpdaterPlugin {};

struct Builder {
  std::vector<UpdaterPlugin> plugins;
  SetupHook setup;
  CommandHandler commands;
};

// No plug-ins, a setup hook that does nothing, no command handler.
Builder default_builder();

UpdaterPlugin updater_plugin();

// Opens the configured windows and runs the event loop on the calling thread until the last
// window closes. Fails when the display cannot be opened, the configuration's permissions do not
// resolve or the setup hook fails.
Result<void> run(Builder builder, AppConfig config);

}  // namespace zl::shell
