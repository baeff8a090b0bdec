#pragma once
// Following a started game: the report that it is up, and the report that it has ended.
#include <chrono>
#include <cstdint>
#include <memory>

#include "app/app_handle.h"
#include "core/system/process.h"

namespace zl {

// How long after its start a game that is still the recorded one counts as open.
inline constexpr std::chrono::seconds kGameOpenAfter{6};

// Waits kGameOpenAfter; if `pid` is still the recorded game, reports "running" and minimises the
// window on the main thread.
void launch_game_running_watcher(const std::shared_ptr<AppHandle>& app, std::uint32_t pid);

// Runs on the main thread.
void minimize_main_window(AppHandle& app);

// Waits for the game to end, clears the record, reaps the game and reports "exit" with its code
// (-1 when a signal ended it). The game stays unreaped until the record is cleared, so its id
// cannot pass to another process while `close_game` may still read it. A failed wait does nothing.
void launch_game_exit_waiter(const std::shared_ptr<AppHandle>& app, pid_t pid);

}  // namespace zl
