/*
 * Works out where the launcher's files live from the environment or the user database, and derives
 * the install and game folders from that path without touching the disk layout.
 */
#include "core/state/install_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace zl {

std::optional<std::filesystem::path> app_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg);
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::filesystem::path(home) / ".local/share";
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // A return of 0 with found still null means that the user has no entry. pw_dir points into buf,
  // so the path must be built before buf goes away.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return std::filesystem::path(found->pw_dir) / ".local/share";
  }
  return std::nullopt;
}

Result<std::filesystem::path> resolve_install_dir(const AppHandle& /*app*/) {
  auto dir = app_data_dir();
  if (!dir) return fail("unknown path");
  return *dir / "Zelto Launcher";
}

std::filesystem::path game_dir(const std::filesystem::path& install_dir) { return install_dir / "game"; }

}  // namespace zl
