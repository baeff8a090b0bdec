/*
 * Stores the player profile in profile.json and turns it into the JSON answered to the page. One
 * record definition drives reading, the compact answer and the indented file, so the three agree
 * on key names. Saving creates the install directory before writing, while reading falls back to
 * an offline profile.
 */
#include "app/profile.h"

#include "core/files/fs.h"

namespace zl {

// Built on the first call and kept for the program's life, so the reference can be held. A field
// added to LauncherProfile needs a row here too, or this definition will not carry it.
const RecordDef<LauncherProfile>& launcher_profile_def() {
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

// The values are positional: "offline" lands in `mode` and the seven empty ones in the optional
// fields, so reordering the struct affects this line.
LauncherProfile default_profile() { return LauncherProfile{"offline", {}, {}, {}, {}, {}, {}, {}}; }

std::optional<LauncherProfile> read_profile(const Layout& layout) {
  return read_own_record_file(launcher_profile_def(), layout.profile_json());
}

Result<void> write_profile(const Layout& layout, const LauncherProfile& p) {
  return replace_file(layout.profile_json(), write_json_pretty(record_to_json(launcher_profile_def(), p)), 0600, true);
}

// No profile from read_profile is not an error here: the caller gets a successful result holding
// the default.
Result<LauncherProfile> get_profile(const Layout& layout) { return read_profile(layout).value_or(default_profile()); }

Result<void> save_profile(const Layout& layout, const LauncherProfile& p) {
  ZL_TRY_VOID(create_install_dir(layout));
  return write_profile(layout, p);
}

}  // namespace zl
