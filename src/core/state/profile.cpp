/*
 * Loads and saves the launcher's profile as profile.json in the install folder. Reading and
 * writing share one record definition, so both use the same keys; get_profile and save_profile
 * first resolve the folder and then work through read_profile and write_profile.
 */
#include "core/state/profile.h"

#include "core/files/fs.h"
#include "core/state/install_dir.h"
#include "core/text.h"

namespace zl {

const RecordDef<LauncherProfile>& launcher_profile_def() {
  // Built once, on the first call. Changing a key string here changes the key written to
  // profile.json.
  static const RecordDef<LauncherProfile> def{"LauncherProfile",
                                              {{"mode", nullptr, &LauncherProfile::mode},
                                               {"username", nullptr, &LauncherProfile::username},
                                               {"uuid", nullptr, &LauncherProfile::uuid},
                                               {"deviceId", nullptr, &LauncherProfile::deviceId},
                                               {"accessToken", nullptr, &LauncherProfile::accessToken},
                                               {"refreshToken", nullptr, &LauncherProfile::refreshToken},
                                               {"expiresAt", nullptr, &LauncherProfile::expiresAt},
                                               {"skinUrl", nullptr, &LauncherProfile::skinUrl}}};
  return def;
}

std::string to_json(const LauncherProfile& p) { return write_json(record_to_json(launcher_profile_def(), p)); }

// The values are positional, so they must follow the order of the struct's fields.
LauncherProfile default_profile() { return LauncherProfile{"offline", {}, {}, {}, {}, {}, {}, {}}; }

std::optional<LauncherProfile> read_profile(const std::filesystem::path& install_dir) {
  auto text = read_file(install_dir / "profile.json");
  if (!text.ok() || !is_valid_utf8(*text)) return std::nullopt;
  return read_own_record(launcher_profile_def(), *text);
}

Result<void> write_profile(const std::filesystem::path& install_dir, const LauncherProfile& p) {
  // The record carries accessToken and refreshToken; 0600 is read and write for the owner alone.
  return replace_file(install_dir / "profile.json", write_json_pretty(record_to_json(launcher_profile_def(), p)), 0600,
                      true);
}

Result<LauncherProfile> get_profile(const AppHandle& app) {
  ZL_TRY(const auto dir, resolve_install_dir(app));
  // A missing or unreadable file gives the default profile, not an error; the failure returned
  // here is an unresolved folder.
  return read_profile(dir).value_or(default_profile());
}

Result<void> save_profile(const AppHandle& app, const LauncherProfile& p) {
  ZL_TRY(const auto dir, resolve_install_dir(app));
  // Resolving creates nothing, so the folder may not exist before the first save.
  ZL_TRY_VOID(create_dir_all(dir));
  return write_profile(dir, p);
}

}  // namespace zl
