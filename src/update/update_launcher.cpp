/*
 * Runs the self-update from start to end on the calling thread, sending progress events as it
 * goes. The manifest check yields an offer, whose archive is downloaded into a private folder,
 * verified against the configured key and then installed. The order matters: installation must
 * come after verification, and the folder must outlive both because they read the archive from it.
 * Each failing step returns at once.
 */
#include "update/update_launcher.h"

#include "app/app_version.h"
#include "app/events.h"
#include "core/json/json.h"
#include "core/net/url.h"
#include "core/text.h"
#include "update/download_progress.h"
#include "update/install.h"
#include "update/minisign.h"
#include "update/private_dir.h"
#include "update/update_check.h"
#include "update/update_download.h"

namespace zl {
namespace {

constexpr const char* kDownloadMessage = "Descargando update del launcher";

// An absent text becomes a bare null, while an empty one becomes a quoted empty string.
std::string optional_text(const std::optional<std::string>& text) { return text ? json_quote(*text) : "null"; }

// Passes on the digest computed during the download, so a prehashed signature needs no second pass
// over the archive.
Result<void> verify_update(std::string_view pubkey, const std::string& signature, const DownloadedUpdate& download) {
  ZL_TRY(const auto key, read_minisign_public_key(pubkey));
  ZL_TRY(const auto sig, read_minisign_signature(signature));
  return verify_minisign(key, sig, download.archive, download.digest);
}

}  // namespace

std::string to_json(const LauncherUpdateResult& r) {
  return std::string("{\"configured\":") + (r.configured ? "true" : "false") +
         ",\"updateAvailable\":" + (r.updateAvailable ? "true" : "false") +
         ",\"updated\":" + (r.updated ? "true" : "false") + ",\"version\":" + optional_text(r.version) +
         ",\"notes\":" + optional_text(r.notes) + ",\"message\":" + json_quote(r.message) + "}";
}

Result<LauncherUpdateResult> update_launcher(AppHandle& app, const Result<std::filesystem::path>& temp_dir) {
  const Settings& settings = app.settings();
  const std::string_view pubkey = trim_unicode_whitespace(settings.updaterPubkey);
  // A blank key ends the call before any event or request.
  if (pubkey.empty()) {
    return LauncherUpdateResult{false, false, false, {}, {}, "Updater no configurado (falta clave publica)"};
  }

  emit_launcher_update_progress(app, "check", 5.0F, "Buscando update del launcher");
  ZL_TRY(const auto endpoint, parse_url(launcher_manifest_url(settings)));
  ZL_TRY_VOID(check_updater_endpoint(endpoint));
  ZL_TRY(const auto current, parse_semver(app_version_text()));
  ZL_TRY(const auto offer, check_for_update(settings, endpoint, current));
  if (!offer) {
    emit_launcher_update_progress(app, "done", 100.0F, "Launcher actualizado");
    return LauncherUpdateResult{true, false, false, {}, {}, "No hay updates del launcher"};
  }

  const std::string version = to_string(offer->version);
  emit_launcher_update_progress(app, "download", 15.0F, "Descargando launcher " + version);
  // An unresolved temporary folder matters only once there is something to download, so a check
  // that finds no update still succeeds without one.
  if (!temp_dir.ok()) return fail(temp_dir.error());
  // Held until the function returns, so the archive is removed on success and on every later
  // failure alike.
  ZL_TRY(const auto folder, make_private_dir(*temp_dir, "zelto-update-"));
  UpdateDownloadProgress progress;
  const auto on_chunk = [&](std::uint64_t length, std::optional<std::uint64_t> total) {
    const ChunkProgress step = add_download_chunk(progress, length, total);
    // The first chunk sends two events: a fixed 20 percent, then the computed value.
    if (step.first) emit_launcher_update_progress(app, "download", 20.0F, kDownloadMessage);
    emit_launcher_update_progress(app, "download", step.percent, kDownloadMessage);
  };
  ZL_TRY(const auto download, download_update(settings, offer->download.url, folder.path(), on_chunk));

  // Announced before the signature check, as the page expects.
  emit_launcher_update_progress(app, "install", 95.0F, "Instalando update del launcher");
  // A failure here returns before the installer is given the archive.
  ZL_TRY_VOID(verify_update(pubkey, offer->download.signature, download));
  // Nothing from the archive is unpacked or run before this point.
  ZL_TRY(const auto executable, running_executable());
  ZL_TRY_VOID(install_update(download.archive, executable));

  emit_launcher_update_progress(app, "done", 100.0F, "Launcher actualizado: reinicia para aplicar el update");
  return LauncherUpdateResult{true, true, true, version, offer->notes, "Launcher actualizado: reinicia la app"};
}

}  // namespace zl
