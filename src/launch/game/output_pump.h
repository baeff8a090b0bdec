#pragma once
// Copying one of the game's output streams into the launch log, line by line.
#include <cstddef>
#include <string_view>

#include "core/files/fd.h"

namespace zl {

// The most of one line that is kept: a game can print any amount without a line break.
inline constexpr std::size_t kMaxOutputLineBytes = std::size_t{1} << 20;

// Reads `pipe` to its end through an 8 KiB buffer and appends each line that is valid UTF-8 to
// `log` as the prefix, the line and a line feed; a line feed ends a line, with a carriage return
// just before it, and the end of the pipe ends the last one. Other lines are skipped. A line longer
// than kMaxOutputLineBytes is written as soon as it reaches the limit, cut back to a whole character,
// and the rest of it up to its line feed is dropped, so at most one line is held. Write failures are
// ignored; a read error ends the copy (a pipe's read errors do not clear). Both descriptors are
// closed at the end.
void pump_game_output(Fd pipe, Fd log, std::string_view prefix);

}  // namespace zl
