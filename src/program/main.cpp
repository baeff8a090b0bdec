// Entry point: assembles the shell, builds the configuration on a thread of its own and runs the
// window's event loop.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "commands/dispatcher.h"
#include "config/app_config.h"
#include "core/files/fs.h"
#include "shell/shell.h"

namespace {

// 8 * 1024 * 1024 bytes, the 8MiB named in main's error text.
constexpr std::size_t kConfigStackSize = 8388608;
constexpr int kFailureStatus = 101;

// Passed from the configuration thread to main. The thread sets either the configuration or the
// failure text, and main reads them only after pthread_join, so no lock is needed.
struct ConfigBuild {
  std::optional<zl::AppConfig> config;
  std::string failure;
};

// Catches everything, because an exception leaving a thread's start function would end the process
// before main could report it.
void* build_config(void* data) {
  auto* out = static_cast<ConfigBuild*>(data);
  try {
    auto built = zl::main_inner();
    if (built.ok()) {
      out->config = std::move(built).value();
    } else {
      out->failure = built.error();
    }
  } catch (const std::exception& e) {
    out->failure = e.what();
  } catch (...) {
    out->failure = "unknown error";
  }
  return nullptr;
}

// The message must stay on one line.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// _Exit runs no destructors or atexit handlers and need not flush streams, hence the explicit
// flush before it.
[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", one_line(message).c_str());
  std::fflush(stderr);
  std::_Exit(kFailureStatus);
}

}  // namespace

int main() {
  zl::shell::Builder builder = zl::shell::default_builder();
  builder.plugins.push_back(zl::shell::updater_plugin());
  builder.setup = [](zl::AppHandle&) -> zl::Result<void> { return {}; };
  builder.commands = zl::dispatch;

  ConfigBuild build;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The pthread calls return their error number and do not set errno. rc keeps the first failure,
  // and a failed stack size skips the thread's creation.
  int rc = pthread_attr_setstacksize(&attr, kConfigStackSize);
  pthread_t thread;
  // The thread writes into a local of main, which stays valid because main joins before using it
  // or leaving.
  if (rc == 0) rc = pthread_create(&thread, &attr, build_config, &build);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack: " + zl::os_error_text(rc));
  pthread_join(thread, nullptr);
  if (!build.config) fatal("error while creating the generated configuration: " + build.failure);

  // The configuration is moved out here, so build.config must not be read afterwards.
  auto ran = zl::shell::run(std::move(builder), std::move(*build.config));
  if (!ran.ok()) fatal("error while running the application: " + ran.error());
  return 0;
}
