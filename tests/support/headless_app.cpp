/*
 * Records events and minimize requests under one mutex, hands out copies of them, and runs
 * main-thread tasks at once on the calling thread.
 */
#include "support/headless_app.h"

namespace zl::test {

void HeadlessApp::emit(const std::string& event, const std::string& payload_json) {
  std::lock_guard<std::mutex> lock(mu_);
  events_.push_back({event, payload_json});
  // Called with `mu_` held, so the callback must not call emit() or events() itself.
  if (on_event) on_event(events_.back());
}

void HeadlessApp::run_on_main_thread(std::function<void()> task) { task(); }

void HeadlessApp::minimize_window(const std::string& label) {
  std::lock_guard<std::mutex> lock(mu_);
  minimized_.push_back(label);
}

std::vector<RecordedEvent> HeadlessApp::events() const {
  std::lock_guard<std::mutex> lock(mu_);
  return events_;
}

std::vector<std::string> HeadlessApp::minimized() const {
  std::lock_guard<std::mutex> lock(mu_);
  return minimized_;
}

}  // namespace zl::test
