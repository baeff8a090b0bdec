#pragma once
// The launch: checks the installation, completes Minecraft's files, writes the launch log, starts
// the game and leaves four threads following it.
#include <memory>

#include "app/app_handle.h"
#include "app/layout.h"
#include "core/result.h"

namespace zl {

// Launches from `layout`; a layout that could not be resolved fails the launch once its first event
// is out. Returns once the game has started (or the launch has failed), not when the game ends; its
// progress goes out as "launch-progress" events, and a failure only as the returned text. The
// running game's id is recorded for `close_game`. Throws std::system_error when a thread that
// follows the started game cannot be created, which the dispatcher turns into the task's failure.
Result<void> launch_game_blocking(const std::shared_ptr<AppHandle>& app, const Result<Layout>& layout);

}  // namespace zl
