#pragma once
// app: the launcher's own state over the core: the application handle, settings, events, the
// program's downloads, the on-disk layout and the program's own files in it (installed.json,
// profile.json).
// Every place the launcher keeps something, named once: "Zelto Launcher" under the user's
// application-data directory, and what lies inside it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "core/result.h"

namespace zl {

// $HOME when set and not empty, else the user database's home directory (none when it has none).
std::optional<std::filesystem::path> home_dir();

// An XDG base directory: the variable's value when set and absolute (relative values are ignored,
// as the XDG rules ask), else `home_relative` under home_dir(); none without a home directory.
std::optional<std::filesystem::path> xdg_base_dir(const char* variable, std::string_view home_relative);

// $XDG_DATA_HOME, else ~/.local/share. Resolving creates and checks nothing.
std::optional<std::filesystem::path> app_data_dir();

// The install directory and the places under it. A plain value: every path is derived from
// `install_dir` and nothing touches the disk but create_install_dir. Ids and hashes are used as
// given; callers check those that come from outside before asking for their paths.
struct Layout {
  std::filesystem::path install_dir;

  // "Zelto Launcher" under an application-data directory.
  static Layout in_app_data_dir(const std::filesystem::path& app_data);

  std::filesystem::path installed_json() const;
  std::filesystem::path profile_json() const;
  std::filesystem::path runtime_dir() const;
  std::filesystem::path java_runtime_dir() const;  // runtime/java17
  // runtime/java17.unpacking: a new runtime is unpacked here and takes java17's place when complete.
  std::filesystem::path java_runtime_staging_dir() const;
  std::filesystem::path logs_dir() const;
  std::filesystem::path launch_log(std::uint64_t unix_seconds) const;  // logs/launch-<seconds>.log

  std::filesystem::path game_dir() const;
  std::filesystem::path mods_dir() const;
  std::filesystem::path config_dir() const;
  std::filesystem::path orvikcore_config() const;  // game/config/orvikcore.json
  std::filesystem::path auth_token_file() const;   // game/config/zelto-auth.json
  std::filesystem::path natives_dir() const;
  std::filesystem::path libraries_dir() const;

  std::filesystem::path versions_dir() const;
  std::filesystem::path version_dir(std::string_view id) const;   // versions/<id>
  std::filesystem::path version_json(std::string_view id) const;  // versions/<id>/<id>.json
  std::filesystem::path version_jar(std::string_view id) const;   // versions/<id>/<id>.jar

  std::filesystem::path assets_dir() const;
  std::filesystem::path asset_indexes_dir() const;
  std::filesystem::path asset_index(std::string_view index_id) const;  // indexes/<id>.json
  std::filesystem::path asset_objects_dir() const;
  std::filesystem::path asset_object(std::string_view hash) const;  // objects/<first two characters>/<hash>
  std::filesystem::path assets_marker() const;                      // .orvik_assets_ok

  // The fixed folder of JNA's native library, outside the install directory and shared by launches.
  static std::filesystem::path jna_dir();
};

// Whether a name taken from outside (a version id, a loader version) can be one path component:
// not empty, not "." or "..", no "/" and no NUL.
bool is_plain_name(std::string_view name);

// The system's temporary folder as an install's scratch folders use it: $TMPDIR when set and not
// empty, else /tmp. Resolving creates and checks nothing.
std::filesystem::path system_temp_dir();

// The system's temporary folder as the self-update's download uses it: the C++ library's rule
// ($TMPDIR, $TMP, $TEMP, $TEMPDIR, else /tmp), which must name a folder; fails with "cannot find
// the temporary folder: <the system's text>".
Result<std::filesystem::path> update_temp_dir();

// The layout of this user's install directory; fails with "unknown path" when there is no
// application-data directory. A command resolves it once and hands it to what it calls. The handle
// stands for the platform's path lookup; on this platform the environment alone decides
// (app_data_dir).
Result<Layout> resolve_layout(const AppHandle& app);

// The install directory of resolve_layout.
Result<std::filesystem::path> resolve_install_dir(const AppHandle& app);

// Creates the install directory when missing: its missing parents as any folder (0777 before the
// file-creation mask), the directory itself for its owner alone (0700), since it holds the player's
// tokens; a permissive mask must not open it to everyone. An existing directory keeps its
// permissions. Fails with the I/O error's text.
Result<void> create_install_dir(const Layout& layout);

}  // namespace zl
