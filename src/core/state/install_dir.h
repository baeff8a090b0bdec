#pragma once
// core/state: the on-disk layout and the program's own files in it (installed.json, profile.json).
// Where the launcher keeps everything: "Zelto Launcher" under the user's application-data directory.
#include <filesystem>
#include <optional>

#include "core/app_handle.h"
#include "core/result.h"

namespace zl {

// $XDG_DATA_HOME when set and absolute, else $HOME/.local/share (HOME set and not empty), else the
// user database's home + ".local/share". Resolving creates and checks nothing.
std::optional<std::filesystem::path> app_data_dir();

// Fails with "unknown path" when there is no application-data directory.
Result<std::filesystem::path> resolve_install_dir(const AppHandle& app);

std::filesystem::path game_dir(const std::filesystem::path& install_dir);

}  // namespace zl
