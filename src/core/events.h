#pragma once
// The three progress events. Emitting never fails towards the caller.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.h"

namespace zl {

struct LaunchProgressPayload {
  std::string stage;
  std::string message;
  std::optional<float> progress;
};

struct InstallProgressPayload {
  std::string stage;
  std::optional<float> progress;
  std::string message;
};

struct LauncherUpdatePayload {
  std::string stage;
  std::optional<float> progress;
  std::string message;
};

std::string to_json(const LaunchProgressPayload& p);
std::string to_json(const InstallProgressPayload& p);
std::string to_json(const LauncherUpdatePayload& p);

void emit_launch_progress(AppHandle& app, std::string_view stage, std::string_view message);
void emit_install_progress(AppHandle& app, std::string_view stage, std::optional<float> progress,
                           std::string_view message);
void emit_launcher_update_progress(AppHandle& app, std::string_view stage, std::optional<float> progress,
                                   std::string_view message);

// The percentage a launch event carries for its stage and message (absent for an unknown stage).
std::optional<float> launch_stage_progress(std::string_view stage, std::string_view message);

// The ratio the last "a/b" token of a launch message states, capped at 1.
std::optional<float> parse_stage_ratio(std::string_view message);

// One side of a ratio: the digits left after trimming non-digits from both ends.
std::optional<std::uint64_t> parse_part(std::string_view text);

}  // namespace zl
