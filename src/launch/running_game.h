#pragma once
// The process id of the game started last, and closing it.
#include <cstdint>
#include <optional>

#include "core/result.h"

namespace zl {

std::optional<std::uint32_t> get_running_minecraft_pid();
void set_running_minecraft_pid(std::optional<std::uint32_t> pid);

// true: `kill` reported that it sent a signal; false: no game is recorded.
Result<bool> close_game();

}  // namespace zl
