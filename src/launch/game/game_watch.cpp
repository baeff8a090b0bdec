/*
 * Two blocking followers of one started game that meet only in the recorded process id. The exit
 * waiter clears that record and the running watcher reads it after its delay, so a game whose end
 * was recorded meanwhile is not reported as open.
 */
#include "launch/game/game_watch.h"

#include <string>
#include <thread>

#include "app/events.h"
#include "launch/running_game.h"

namespace zl {

void launch_game_running_watcher(const std::shared_ptr<AppHandle>& app, std::uint32_t pid) {
  std::this_thread::sleep_for(kGameOpenAfter);
  if (get_running_minecraft_pid() != pid) return;
  emit_launch_progress(*app, "running", "Minecraft abierto");
  // The lambda's own reference keeps the app alive until the main thread runs it.
  app->run_on_main_thread([app] { minimize_main_window(*app); });
}

void minimize_main_window(AppHandle& app) { app.minimize_window("main"); }

void launch_game_exit_waiter(const std::shared_ptr<AppHandle>& app, pid_t pid) {
  const auto status = wait_child_unreaped(pid);
  if (!status.ok()) return;
  set_running_minecraft_pid(std::nullopt);
  (void)reap_child(pid);
  const int code = status->exited ? status->code : -1;
  emit_launch_progress(*app, "exit", "Minecraft cerrado (code " + std::to_string(code) + ")");
}

}  // namespace zl
