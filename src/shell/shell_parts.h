#pragma once
// The pieces that run() wires together.
#include <memory>
#include <string>

#include "shell/shell_app.h"
#include "shell/shell_state.h"

namespace zl::shell {

// What the signal handlers of one window need.
struct WindowLink {
  std::shared_ptr<ShellApp> app;
  CommandHandler* handler = nullptr;
  WindowState* window = nullptr;
};

// Serves the embedded page files under the shell's origin.
void register_page_scheme(WebKitWebContext* context, ShellCore& core);

// Keeps the view on the shell's origin: every other navigation is refused, new views are never
// created, and clicked links to web addresses go to the system opener.
void guard_navigation(WebKitWebView* view);

// Receives the page's calls from the script message channel.
void connect_bridge(WebKitUserContentManager* manager, WindowLink* link);

// Opens a web address with the system opener, off the main thread.
void open_externally(const std::string& uri);

}  // namespace zl::shell
