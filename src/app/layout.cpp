/*
 * Finds the launcher's install directory from the environment or the user database and derives its
 * other paths by joining names onto it. Lookup runs from resolve_layout through app_data_dir and
 * xdg_base_dir to home_dir, and a missing home directory comes back as an empty optional until
 * resolve_layout turns it into an error. The path members only join text, so a Layout can describe
 * folders that do not exist yet. create_install_dir is the one function here that creates
 * anything, and it has to run before a file is written into a new install directory.
 */
#include "app/layout.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "core/files/fs.h"

namespace zl {
namespace {

// Appends to the whole name, because std::filesystem's replace_extension would cut an id at its
// last dot: "1.20.1" becomes "1.20.1.json" here, but would become "1.20.json" there.
std::string with_extension(std::string_view name, std::string_view extension) {
  std::string file(name);
  file += extension;
  return file;
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::filesystem::path(home);
  // The strings in `pw` point into this buffer, so the path is built from them before the function
  // returns. An entry too large for it makes getpwuid_r return an error, which ends as no home
  // directory.
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // A return of 0 only says that the lookup worked; for a user without an entry `found` stays
  // null, so both are tested.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> xdg_base_dir(const char* variable, std::string_view home_relative) {
  const char* value = std::getenv(variable);
  // The test of the first character also covers an empty value, whose first character is the
  // terminating NUL.
  if (value != nullptr && value[0] == '/') return std::filesystem::path(value);
  auto home = home_dir();
  if (!home) return std::nullopt;
  // `home_relative` must not begin with a slash, since joining an absolute path would replace the
  // home directory. With HOME=/home/ana, ".local/share" gives /home/ana/.local/share.
  return *home / home_relative;
}

std::optional<std::filesystem::path> app_data_dir() { return xdg_base_dir("XDG_DATA_HOME", ".local/share"); }

Layout Layout::in_app_data_dir(const std::filesystem::path& app_data) { return Layout{app_data / "Zelto Launcher"}; }

std::filesystem::path Layout::installed_json() const { return install_dir / "installed.json"; }
std::filesystem::path Layout::profile_json() const { return install_dir / "profile.json"; }
std::filesystem::path Layout::runtime_dir() const { return install_dir / "runtime"; }
std::filesystem::path Layout::java_runtime_dir() const { return runtime_dir() / "java17"; }
std::filesystem::path Layout::java_runtime_staging_dir() const { return runtime_dir() / "java17.unpacking"; }
std::filesystem::path Layout::logs_dir() const { return install_dir / "logs"; }
std::filesystem::path Layout::launch_log(std::uint64_t unix_seconds) const {
  return logs_dir() / ("launch-" + std::to_string(unix_seconds) + ".log");
}

std::filesystem::path Layout::game_dir() const { return install_dir / "game"; }
std::filesystem::path Layout::mods_dir() const { return game_dir() / "mods"; }
std::filesystem::path Layout::config_dir() const { return game_dir() / "config"; }
std::filesystem::path Layout::orvikcore_config() const { return config_dir() / "orvikcore.json"; }
std::filesystem::path Layout::auth_token_file() const { return config_dir() / "zelto-auth.json"; }
std::filesystem::path Layout::natives_dir() const { return game_dir() / "natives"; }
std::filesystem::path Layout::libraries_dir() const { return game_dir() / "libraries"; }

std::filesystem::path Layout::versions_dir() const { return game_dir() / "versions"; }
std::filesystem::path Layout::version_dir(std::string_view id) const { return versions_dir() / id; }
std::filesystem::path Layout::version_json(std::string_view id) const {
  return version_dir(id) / with_extension(id, ".json");
}
std::filesystem::path Layout::version_jar(std::string_view id) const {
  return version_dir(id) / with_extension(id, ".jar");
}

std::filesystem::path Layout::assets_dir() const { return game_dir() / "assets"; }
std::filesystem::path Layout::asset_indexes_dir() const { return assets_dir() / "indexes"; }
std::filesystem::path Layout::asset_index(std::string_view index_id) const {
  return asset_indexes_dir() / with_extension(index_id, ".json");
}
std::filesystem::path Layout::asset_objects_dir() const { return assets_dir() / "objects"; }
// The hash "ab12cd" gives objects/ab/ab12cd. substr clips instead of throwing when the hash is
// shorter than two characters, so "a" gives objects/a/a.
std::filesystem::path Layout::asset_object(std::string_view hash) const {
  return asset_objects_dir() / hash.substr(0, 2) / hash;
}
std::filesystem::path Layout::assets_marker() const { return assets_dir() / ".orvik_assets_ok"; }

std::filesystem::path Layout::jna_dir() { return "/tmp/orvik-launcher-jna"; }

// The slash matters twice: "a/b" would add a level, and a name such as "/x" is absolute, so
// joining it to versions_dir() would yield "/x" alone. A NUL would end the name early once it is
// passed on as a C string.
bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::filesystem::path system_temp_dir() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && tmpdir[0] != '\0' ? std::filesystem::path(tmpdir) : std::filesystem::path("/tmp");
}

Result<std::filesystem::path> update_temp_dir() {
  std::error_code ec;
  // The error_code overload reports a missing folder through `ec`; the other overload would throw.
  auto temp = std::filesystem::temp_directory_path(ec);
  if (ec) return fail("cannot find the temporary folder: " + os_error_text(ec));
  return temp;
}

Result<Layout> resolve_layout(const AppHandle& /*app*/) {
  auto data = app_data_dir();
  if (!data) return fail("unknown path");
  return Layout::in_app_data_dir(*data);
}

Result<std::filesystem::path> resolve_install_dir(const AppHandle& app) {
  ZL_TRY(Layout layout, resolve_layout(app));
  return std::move(layout.install_dir);
}

Result<void> create_install_dir(const Layout& layout) {
  const auto& dir = layout.install_dir;
  // mkdir makes a single level, so the parents must exist first. They are made separately so that
  // the 0700 below applies to the last directory alone.
  if (dir.has_parent_path()) ZL_TRY_VOID(create_dir_all(dir.parent_path()));
  if (::mkdir(dir.c_str(), 0700) == 0) return {};
  // Already there (or raced into being): accepted as any existing folder is, refused as anything else is.
  if (errno == EEXIST) return create_dir_all(dir);
  return fail(os_error_text(errno));
}

}  // namespace zl
