#pragma once
// The player profile kept in profile.json (owner-only: it holds the player's tokens).
#include <cstdint>
#include <optional>
#include <string>

#include "app/layout.h"
#include "core/json/record.h"
#include "core/result.h"

namespace zl {

struct LauncherProfile {
  std::string mode;
  std::optional<std::string> username;
  std::optional<std::string> uuid;
  std::optional<std::string> deviceId;
  std::optional<std::string> accessToken;
  std::optional<std::string> refreshToken;
  std::optional<std::uint64_t> expiresAt;
  std::optional<std::string> skinUrl;
};

const RecordDef<LauncherProfile>& launcher_profile_def();
std::string to_json(const LauncherProfile& p);  // compact answer form

LauncherProfile default_profile();
std::optional<LauncherProfile> read_profile(const Layout& layout);
// profile.json in the layout's install directory, which must exist.
Result<void> write_profile(const Layout& layout, const LauncherProfile& p);
Result<LauncherProfile> get_profile(const Layout& layout);
// Creates the install directory when missing, then writes profile.json.
Result<void> save_profile(const Layout& layout, const LauncherProfile& p);

}  // namespace zl
