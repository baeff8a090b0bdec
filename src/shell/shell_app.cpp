/*
 * Carries calls on the application handle over to the main loop, where the windows may be touched.
 */
#include "shell/shell_app.h"

namespace zl::shell {

void ShellApp::emit(const std::string& event, const std::string& payload_json) {
  // Captures copies, not `this` or the references, because the task may run after the caller has
  // returned.
  post_to_main([core = core_, event, payload_json] { deliver_event(*core, event, payload_json); });
}

void ShellApp::run_on_main_thread(std::function<void()> task) { post_to_main(std::move(task)); }

void ShellApp::minimize_window(const std::string& label) {
  post_to_main([core = core_, label] {
    if (WindowState* w = find_window(*core, label)) gtk_window_iconify(w->window);
  });
}

const Settings& ShellApp::settings() const { return builtin_settings(); }

}  // namespace zl::shell
