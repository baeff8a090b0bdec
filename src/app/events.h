#pragma once
// The three progress events. Emitting never fails towards the caller.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "core/net/download.h"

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

// A download's progress as `install-progress` events from `start` to `end` percent: `start` at the
// first report (the partial file is open), then the share of the length stored, at most every
// 200 ms (null without a length). The caller reports `end` once the target is in place.
DownloadProgress install_progress_events(AppHandle& app, std::string_view stage, float start, float end,
                                         std::string_view message);

// The percentage a launch event carries for its stage and message (absent for an unknown stage).
std::optional<float> launch_stage_progress(std::string_view stage, std::string_view message);

// The ratio the last "a/b" token of a launch message states, capped at 1.
std::optional<float> parse_stage_ratio(std::string_view message);

// One side of a ratio: the digits left after trimming non-digits from both ends.
std::optional<std::uint64_t> parse_part(std::string_view text);

}  // namespace zl
