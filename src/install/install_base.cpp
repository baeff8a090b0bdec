/*
 * Brings the game directory in line with a pack manifest, or returns early when the stored record
 * and the mods folder already meet it. Otherwise it sets up Java, then the Fabric loader with that
 * Java, then the pack itself from a zip or a jar, and last the optional auth and Fabric API jars.
 * Downloads go to a scratch folder and are checked there before they touch the game directory. The
 * install record is written near the end, so a run that fails earlier does not record the new
 * version.
 */
#include "install/install_base.h"

#include <filesystem>
#include <optional>
#include <string>

#include "app/downloads.h"
#include "app/events.h"
#include "app/layout.h"
#include "core/archive/unzip.h"
#include "core/clock.h"
#include "core/files/digest.h"
#include "core/files/file_helpers.h"
#include "core/files/fs.h"
#include "core/files/remove_tree.h"
#include "install/fabric_loader.h"
#include "install/java_runtime.h"
#include "install/mod_files.h"
#include "install/orvikcore_config.h"
#include "install/published_digest.h"
#include "install/remove_existing.h"
#include "install/scratch.h"

namespace zl {
namespace {

// A download of the pack's: one event range, then the manifest's SHA-256 when it gives one.
struct PackDownload {
  // Where to fetch from; `target` is a place in the scratch folder, not the final one in the mods
  // folder.
  std::string url;
  std::filesystem::path target;
  std::optional<std::string> sha256;
  // Percentages of the whole installation, such as 70 to 90 for the pack, between which this
  // download's progress moves.
  float start = 0;
  float end = 0;
  // Not owned: the callers pass string literals, which outlive the download.
  const char* stage = "";
  const char* message = "";
};

Result<void> download_checked(AppHandle& app, const PackDownload& d, const DownloadTuning& tuning) {
  ZL_TRY_VOID(download_to_file_with_progress(app, d.url, d.target, d.start, d.end, d.stage, d.message, tuning));
  if (d.sha256) ZL_TRY_VOID(check_file_digest(d.target, DigestAlgorithm::Sha256, *d.sha256));
  return {};
}

// One of the pack's jars: downloaded, checked, its older versions cleared from the mods folder, and
// copied in under its own name.
Result<void> install_jar(AppHandle& app, const std::filesystem::path& mods, const std::string& name,
                         Result<void> (*remove_older)(const std::filesystem::path&), const PackDownload& d,
                         const DownloadTuning& tuning) {
  // Older versions go only after the new jar has arrived and passed its check, so a failed
  // download leaves the mods folder as it was.
  ZL_TRY_VOID(download_checked(app, d, tuning));
  ZL_TRY_VOID(remove_older(mods));
  return copy_regular_file(d.target, mods / name);
}

// Versions from the manifest are part of the jars' names: each name must stay one file in the
// mods folder (and in the scratch folder).
Result<std::string> jar_name(std::string name) {
  // A version such as "1/2" would put a slash into the name and point into another folder, so the
  // name is refused before it is used in a path.
  if (!is_plain_name(name)) return fail("invalid file name: " + name);
  return name;
}

// Builds the result for both ways out: the early return passes the stored values, a full
// installation the new ones.
InstallState answer(const Layout& layout, std::optional<std::string> version, std::optional<std::string> java,
                    std::optional<std::string> loader) {
  return InstallState{path_text(layout.install_dir), std::move(version), std::move(java), std::move(loader),
                      path_text(layout.game_dir())};
}

}  // namespace

Result<InstallState> install_base_blocking(AppHandle& app, const Layout& layout, const std::filesystem::path& temp_dir,
                                           const PackManifest& manifest, bool force_clean,
                                           const DownloadTuning& tuning) {
  ZL_TRY_VOID(create_install_dir(layout));
  // Clearing comes before the record and the mods folder are examined, so the checks below judge
  // what is left after it.
  if (force_clean) {
    emit_install_progress(app, "clean", 1.0F, "Limpiando instalacion anterior");
    remove_tree_forcibly(layout.game_dir());
    remove_tree_forcibly(layout.runtime_dir());
    remove_tree_forcibly(layout.installed_json());
  }
  emit_install_progress(app, "prepare", 2.0F, "Preparando instalacion");

  const auto stored = read_install_state(layout);
  const auto mods = layout.mods_dir();
  // The order matters: `stored` and its javaPath are tested before they are dereferenced. A Java
  // that has vanished from disk makes the record useless even when the version matches.
  const bool record_matches =
      stored && stored->version == manifest.version && stored->javaPath && entry_exists(*stored->javaPath);
  const bool core_ok = record_matches && core_requirement_met(mods, manifest);
  // With a jarUrl the core requirement is the core jar being there.
  const bool core_present = core_ok && manifest.jarUrl.has_value();
  // Stays false unless the core, auth and Fabric requirements all hold; each is tested only after
  // the one before it has passed.
  bool fast_path = false;
  if (core_ok) {
    ZL_TRY(const bool auth_ok, auth_requirement_met(mods, manifest));
    if (auth_ok) {
      ZL_TRY(fast_path, fabric_requirement_met(mods, manifest));
    }
  }
  if (fast_path) {
    (void)ensure_orvikcore_config(app.settings(), layout, manifest);
    return answer(layout, stored->version, stored->javaPath, stored->fabricVersion);
  }

  ZL_TRY_VOID(create_dir_all(layout.game_dir()));
  ZL_TRY(const std::uint64_t started_ms, unix_millis_now());
  // Shared by all the downloads below. A return on failure leaves the folder behind, since only
  // the end of a complete run removes it.
  ZL_TRY(const Scratch scratch, create_scratch_dir(temp_dir, started_ms));
  // Has to come before the loader, whose installer runs on this Java.
  ZL_TRY(const std::string java, ensure_java_runtime(app, layout, scratch, tuning));
  ZL_TRY(const std::string loader, install_fabric_loader(app, java, layout.game_dir(), scratch, tuning));

  // A zip wins when the manifest gives both addresses, and core_present is then not consulted.
  if (manifest.zipUrl) {
    ZL_TRY_VOID(download_checked(
        app, {*manifest.zipUrl, scratch.pack_archive(), manifest.sha256, 70.0F, 90.0F, "mod", "Descargando Zelto Core"},
        tuning));
    // Unpacking happens in the scratch folder first, so an archive that is refused halfway puts
    // nothing into the game directory.
    ZL_TRY_VOID(create_dir_all(scratch.pack_extract_dir()));
    // A refused archive (one that unpacks past the ceiling, say) takes what it unpacked with it; the
    // archive itself stays in the scratch folder, as a download that fails its check does.
    if (auto unpacked = unzip_to_dir(scratch.pack_archive(), scratch.pack_extract_dir()); !unpacked.ok()) {
      remove_tree_forcibly(scratch.pack_extract_dir());
      return unpacked.failure();
    }
    emit_install_progress(app, "mod", 93.0F, "Aplicando Zelto Core");
    ZL_TRY_VOID(copy_dir_contents(scratch.pack_extract_dir(), layout.game_dir()));
  } else if (manifest.jarUrl) {
    // One name serves the scratch copy and the mods folder, so it is checked before either path is
    // built.
    ZL_TRY(const std::string name, jar_name(core_jar_name(manifest)));
    ZL_TRY_VOID(create_dir_all(mods));
    // Reached when the core jar is in place but auth or Fabric API is not: the core is kept and
    // only the other parts are installed again.
    if (core_present) {
      emit_install_progress(app, "mod", 90.0F, "Zelto Core ya instalado, reparando componentes");
    } else {
      ZL_TRY_VOID(install_jar(
          app, mods, name, remove_existing_orvikcore,
          {*manifest.jarUrl, scratch.core_jar(name), manifest.sha256, 70.0F, 90.0F, "mod", "Descargando Zelto Core"},
          tuning));
    }
  } else {
    // With neither address there is no pack to install, and the function ends before a record is
    // written.
    return fail("Manifest sin zipUrl o jarUrl");
  }

  // This and the Fabric API step run for zip and jar packs alike. The earlier requirement checks
  // are not reused, so each jar the manifest names is downloaded again on this path.
  if (manifest.authJarUrl) {
    ZL_TRY(const std::string name, jar_name(auth_jar_name(manifest)));
    ZL_TRY_VOID(create_dir_all(mods));
    ZL_TRY_VOID(install_jar(
        app, mods, name, remove_existing_auth,
        {*manifest.authJarUrl, scratch.auth_jar(), manifest.authSha256, 90.0F, 94.0F, "auth", "Descargando Zelto Auth"},
        tuning));
  }
  if (manifest.fabricJarUrl) {
    ZL_TRY(const std::string name, jar_name(fabric_api_jar_name(manifest)));
    ZL_TRY_VOID(create_dir_all(mods));
    ZL_TRY_VOID(install_jar(app, mods, name, remove_existing_fabric,
                            {*manifest.fabricJarUrl, scratch.fabric_api_jar(), manifest.fabricSha256, 94.0F, 97.0F,
                             "fabric", "Descargando Fabric API"},
                            tuning));
  }

  (void)ensure_orvikcore_config(app.settings(), layout, manifest);
  emit_install_progress(app, "final", 95.0F, "Guardando configuracion");
  // Written after the jars are in place, because a later run trusts this record for its early
  // return. The source stored follows the same preference as above, zip before jar.
  ZL_TRY_VOID(
      write_install_state(layout, manifest.version, java, loader, manifest.zipUrl ? manifest.zipUrl : manifest.jarUrl));
  // Nothing needs the scratch files any more: what was kept has been copied out and the record is
  // stored.
  remove_tree_forcibly(scratch.dir);
  emit_install_progress(app, "done", 100.0F, "Instalacion completada");
  return answer(layout, manifest.version, java, loader);
}

}  // namespace zl
