#pragma once
#include <memory>

#include "app/app_handle.h"
#include "shell/shell_state.h"

namespace zl::shell {

// The application handle of the real window. Any thread may use it; the work itself is done on
// the main loop. It keeps the shell's state alive for workers that outlive the run.
class ShellApp : public AppHandle {
 public:
  explicit ShellApp(std::shared_ptr<ShellCore> core) : core_(std::move(core)) {}

  void emit(const std::string& event, const std::string& payload_json) override;
  void run_on_main_thread(std::function<void()> task) override;
  void minimize_window(const std::string& label) override;
  const Settings& settings() const override;

  const std::shared_ptr<ShellCore>& core() const { return core_; }

 private:
  std::shared_ptr<ShellCore> core_;
};

}  // namespace zl::shell
