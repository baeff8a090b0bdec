#pragma once
// The places of the game directory that the installation and the health check work in.
#include <filesystem>

namespace zl {

// The pack's jars: "mods" inside the game directory.
std::filesystem::path mods_dir(const std::filesystem::path& game_dir);

// The core mod's settings: "config/orvikcore.json" inside the game directory.
std::filesystem::path orvikcore_config_file(const std::filesystem::path& game_dir);

}  // namespace zl
