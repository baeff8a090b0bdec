#pragma once
// The self-update behind `update_launcher`: check the launcher manifest, download the archive
// with progress, verify its minisign signature, install it. Progress goes out as
// "launcher-update-progress" events; the program is not restarted.
#include <filesystem>
#include <optional>
#include <string>

#include "app/app_handle.h"
#include "core/result.h"

namespace zl {

struct LauncherUpdateResult {
  bool configured = false;
  bool updateAvailable = false;
  bool updated = false;
  std::optional<std::string> version;
  std::optional<std::string> notes;
  std::string message;
};

// Compact JSON with the keys in declaration order.
std::string to_json(const LauncherUpdateResult& result);

// Answers one of three results (no key, no newer version, installed); every other ending is a
// failure with the failing step's own text, after which no event is sent. The download goes to a
// private folder in `temp_dir`, the system's temporary folder, whose failure to resolve is the
// download step's.
Result<LauncherUpdateResult> update_launcher(AppHandle& app, const Result<std::filesystem::path>& temp_dir);

}  // namespace zl
