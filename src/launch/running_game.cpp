/*
 * Keeps the recorded game process id behind a mutex and closes that game by running `kill`.
 * close_game works on a copy of the id, so the lock is not held while the command runs.
 */
#include "launch/running_game.h"

#include <mutex>
#include <string>

#include "core/system/process.h"

namespace zl {
namespace {

// The one process-wide value shared between commands; guarded sections only copy it.
struct RunningMinecraftPid {
  std::mutex mu;
  std::optional<std::uint32_t> pid;
};

RunningMinecraftPid& RUNNING_MINECRAFT_PID() {
  static RunningMinecraftPid record;
  return record;
}

}  // namespace

std::optional<std::uint32_t> get_running_minecraft_pid() {
  auto& r = RUNNING_MINECRAFT_PID();
  std::lock_guard<std::mutex> lock(r.mu);
  return r.pid;
}

void set_running_minecraft_pid(std::optional<std::uint32_t> pid) {
  auto& r = RUNNING_MINECRAFT_PID();
  std::lock_guard<std::mutex> lock(r.mu);
  r.pid = pid;
}

Result<bool> close_game() {
  const auto pid = get_running_minecraft_pid();
  if (!pid) return false;
  const std::string id = std::to_string(*pid);
  // "-KILL" is tried only when `kill` reports failure for "-TERM", not when the game is slow to
  // exit. If the command cannot be run at all, that error returns at once and the record stays.
  for (const char* signal : {"-TERM", "-KILL"}) {
    ZL_TRY(const ExitStatus status, run_and_wait("kill", {signal, id}, Stdio::Inherit));
    if (status.success()) return true;
  }
  // Both signals failed, so the id is forgotten and a further call answers false until another is
  // set.
  set_running_minecraft_pid(std::nullopt);
  return fail("No se pudo cerrar Minecraft (PID " + id + ")");
}

}  // namespace zl
