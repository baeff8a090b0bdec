/*
 * Carries work and events from native code to the pages. post_to_main queues a function for the
 * main loop, and run_in_page evaluates a script only while its window is open and still shows the
 * document it was meant for. deliver_event builds one script call for each listening window and
 * sends it that way. Windows and listener sets are used here without a lock.
 */
#include <cstring>

#include "core/json/json.h"
#include "shell/shell_state.h"

namespace zl::shell {

bool is_own_origin(const char* uri) {
  // The slash ends the host part, so an address whose host merely begins with the same text does
  // not match.
  static const std::string prefix = std::string(kOrigin) + "/";
  return uri != nullptr && std::strncmp(uri, prefix.c_str(), prefix.size()) == 0;
}

void post_to_main(std::function<void()> fn) {
  // An idle source, not g_main_context_invoke: that would run `fn` at once on a thread that can
  // acquire the context, such as a worker before the loop has started.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Runs the function once; GLib then calls the destroy callback, which deletes it.
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The pointer is borrowed from core.windows. A closed window counts as not found.
WindowState* find_window(ShellCore& core, const std::string& label) {
  for (auto& w : core.windows) {
    if (w->open && w->config->label == label) return w.get();
  }
  return nullptr;
}

void run_in_page(WindowState& w, std::uint64_t document, const std::string& script) {
  // Call ids restart with each document, so a late answer to call 3 of the old page could
  // otherwise settle call 3 of the new one.
  if (!w.open || w.document != document) return;
  webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// payload_json is pasted in as an expression and must already be JSON text, while the name is
// quoted here. A null `only` means all open windows.
void deliver_event(ShellCore& core, const std::string& name, const std::string& payload_json, const std::string* only) {
  for (auto& w : core.windows) {
    if (!w->open || (only != nullptr && w->config->label != *only)) continue;
    const auto it = w->listeners.find(name);
    if (it == w->listeners.end() || it->second.empty()) continue;
    std::string ids;
    // Handlers 4 and 7 give "4,7".
    for (const auto id : it->second) ids += (ids.empty() ? "" : ",") + std::to_string(id);
    run_in_page(*w, w->document,
                "window.__ZELTO_IPC__&&window.__ZELTO_IPC__.event(" + json_quote(name) + ",[" + ids + "]," +
                    payload_json + ");");
  }
}

}  // namespace zl::shell
