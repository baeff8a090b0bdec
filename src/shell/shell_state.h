#pragma once
// What the shell keeps while it runs. Touched on the GTK main thread only.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "config/app_config.h"
#include "shell/permissions.h"
#include "shell/shell.h"

namespace zl::shell {

// The origin of every page the shell serves itself.
inline constexpr const char* kScheme = "zelto";
inline constexpr const char* kOrigin = "zelto://localhost";

struct WindowState {
  const WindowConfig* config = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool open = true;
  // Counts the documents committed in the view: answers and listeners belong to one document.
  std::uint64_t document = 0;
  // Event name -> ids of the page's listeners.
  std::map<std::string, std::set<std::uint64_t>> listeners;
};

struct ShellCore {
  AppConfig config;
  Grants grants;
  bool updater = false;
  std::vector<std::unique_ptr<WindowState>> windows;
};

// Whether `uri` lies in the shell's own origin.
bool is_own_origin(const char* uri);

// Queues `fn` on the main loop; safe from any thread, also before the loop runs.
void post_to_main(std::function<void()> fn);

WindowState* find_window(ShellCore& core, const std::string& label);

// Delivers an event to the listeners of every open window, or of the window `only` when given.
void deliver_event(ShellCore& core, const std::string& name, const std::string& payload_json,
                   const std::string* only = nullptr);

// Evaluates a script in the window's page; dropped when the page has moved on to another document.
void run_in_page(WindowState& w, std::uint64_t document, const std::string& script);

}  // namespace zl::shell
