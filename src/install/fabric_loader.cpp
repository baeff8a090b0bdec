/*
 * Looks up a Fabric loader and installer version, fetches the installer jar, checks its SHA-1 and
 * runs it on the game directory. Each step needs the one before it, and the first failure ends the
 * function with its text. Progress events mark the start, the download and the success. The
 * returned loader version is what the caller records for the installation.
 */
#include "install/fabric_loader.h"

#include <vector>

#include "app/downloads.h"
#include "app/events.h"
#include "app/layout.h"
#include "core/files/fs.h"
#include "core/json/lookup.h"
#include "core/net/fetch.h"
#include "core/system/process.h"
#include "install/published_digest.h"

namespace zl {
namespace {

// Used for both the metadata request and the installer's -mcversion, so that the loader is chosen
// for the version being installed.
constexpr const char* kMinecraftVersion = "1.20.1";

// The first element of a non-empty array.
const Json* first_entry(const Json& list) { return list.is_array() && !list.empty() ? &list.front() : nullptr; }

// A version names folders and files: only one that can be a single path component is taken.
std::optional<std::string> plain_version(const std::optional<std::string>& version) {
  if (!version || !is_plain_name(*version)) return std::nullopt;
  return version;
}

}  // namespace

Result<std::string> install_fabric_loader(AppHandle& app, const std::string& java,
                                          const std::filesystem::path& game_dir, const Scratch& scratch,
                                          const DownloadTuning& tuning) {
  const Settings& settings = app.settings();
  emit_install_progress(app, "fabric", 60.0F, "Instalando Fabric 1.20.1");

  ZL_TRY(const Json loaders,
         fetch_json_value(http_trust(settings), settings.fabricMetaBase + "/v2/versions/loader/" + kMinecraftVersion));
  // Points into `loaders`, which has to stay alive while the entry is read; null when the answer
  // is not an array or is empty.
  const Json* loader_entry = first_entry(loaders);
  const auto loader = plain_version(loader_entry ? text_at_pointer(*loader_entry, "/loader/version") : std::nullopt);
  if (!loader) return fail("No loader version");

  ZL_TRY(const Json installers,
         fetch_json_value(http_trust(settings), settings.fabricMetaBase + "/v2/versions/installer"));
  const Json* installer_entry = first_entry(installers);
  const auto installer_version = plain_version(installer_entry ? text_at(*installer_entry, "version") : std::nullopt);
  if (!installer_version) return fail("No installer version");
  // installer_entry cannot be null here: without an entry there is no version, and the function
  // has already returned.
  const auto url = text_at(*installer_entry, "url");
  if (!url) return fail("No installer url");

  const auto jar = scratch.fabric_installer(*installer_version);
  // A jar already in the scratch folder saves the download but not the check below, which runs
  // either way.
  if (!entry_exists(jar)) {
    ZL_TRY_VOID(
        download_to_file_with_progress(app, *url, jar, 62.0F, 68.0F, "fabric", "Descargando Fabric Installer", tuning));
  }
  ZL_TRY(const std::string expected,
         fetch_published_digest(settings, *url + ".sha1", scratch.fabric_installer_checksum(*installer_version),
                                DigestAlgorithm::Sha1, tuning));
  ZL_TRY_VOID(check_file_digest(jar, DigestAlgorithm::Sha1, expected));

  // Each element reaches the installer as one argument, so a game directory with spaces needs no
  // quoting.
  const std::vector<std::string> args = {"-jar",    jar.native(), "client", "-mcversion",      kMinecraftVersion,
                                         "-loader", *loader,      "-dir",   game_dir.native(), "-noprofile"};
  ZL_TRY(const ExitStatus status, run_and_wait(java, args, Stdio::Inherit));
  if (!status.success()) return fail("Fabric installer fallo");
  emit_install_progress(app, "fabric", 70.0F, "Fabric instalado");
  return *loader;
}

}  // namespace zl
