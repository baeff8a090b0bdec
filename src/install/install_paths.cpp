/*
 * Builds the mods folder and core settings paths by joining names, without touching the disk.
 */
#include "install/install_paths.h"

namespace zl {

std::filesystem::path mods_dir(const std::filesystem::path& game_dir) { return game_dir / "mods"; }

std::filesystem::path orvikcore_config_file(const std::filesystem::path& game_dir) {
  return game_dir / "config" / "orvikcore.json";
}

}  // namespace zl
