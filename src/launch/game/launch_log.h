#pragma once
// The launch log: five lines about the game's command line, then the game's output line by line.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zl {

inline constexpr std::string_view kStdoutPrefix = "[stdout] ";
inline constexpr std::string_view kStderrPrefix = "[stderr] ";

// ["a", "b"]: each element quoted, with quotes, backslashes, tab, line feed, carriage return and
// NUL escaped as in source text, and every other unprintable character or combining mark written
// as \u{hex}, so one line shows exactly which arguments the game got. Invalid UTF-8 is shown as
// U+FFFD.
std::string log_list(const std::vector<std::string>& items);

// The five header lines, each ended by a line feed. The lists are the ones to show, secrets hidden.
// The Java path and the main class are shown as they are, or quoted and escaped as a list element
// is when they hold anything that notation escapes (a line feed, a quote, a backslash...).
std::array<std::string, 5> launch_log_header(std::string_view java_path, std::string_view main_class,
                                             const std::vector<std::string>& jvm_shown,
                                             const std::vector<std::string>& game_shown);

}  // namespace zl
