#pragma once
// What every command receives to reach the outside: the shell for the real window, a headless
// implementation in tests. The only class hierarchy of the program.
#include <functional>
#include <string>

#include "app/settings.h"

namespace zl {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Delivers an event with a compact JSON payload to every page; ignored when no window is open.
  // May be called from any thread.
  virtual void emit(const std::string& event, const std::string& payload_json) = 0;
  // Posts work to the UI thread.
  virtual void run_on_main_thread(std::function<void()> task) = 0;
  virtual void minimize_window(const std::string& label) = 0;
  virtual const Settings& settings() const = 0;
};

}  // namespace zl
