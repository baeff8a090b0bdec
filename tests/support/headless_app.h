#pragma once
// An application handle without a window: records events and runs main-thread work in place.
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/app_handle.h"

namespace zl::test {

struct RecordedEvent {
  std::string name;
  std::string payload;
};

class HeadlessApp : public AppHandle {
 public:
  explicit HeadlessApp(Settings settings = builtin_settings()) : settings_(std::move(settings)) {}

  // Called for each event as it is emitted, under the app's lock.
  std::function<void(const RecordedEvent&)> on_event;

  void emit(const std::string& event, const std::string& payload_json) override;
  void run_on_main_thread(std::function<void()> task) override;
  void minimize_window(const std::string& label) override;
  const Settings& settings() const override { return settings_; }

  std::vector<RecordedEvent> events() const;
  std::vector<std::string> minimized() const;

 private:
  Settings settings_;
  mutable std::mutex mu_;
  std::vector<RecordedEvent> events_;
  std::vector<std::string> minimized_;
};

}  // namespace zl::test
