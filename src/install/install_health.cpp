/*
 * Judges an installation without changing it: the version comes from the stored install record,
 * the three jar tests come from mod_files, and readiness needs all four to agree with the
 * manifest. The result can then be written out as JSON, with null for an absent version.
 */
#include "install/install_health.h"

#include "app/install_state.h"
#include "app/layout.h"
#include "core/json/json.h"
#include "install/mod_files.h"

namespace zl {

std::string to_json(const InstallHealth& health) {
  OrderedJson out = OrderedJson::object();
  out["installedVersion"] = health.installedVersion ? OrderedJson(*health.installedVersion) : OrderedJson(nullptr);
  out["coreOk"] = health.coreOk;
  out["authOk"] = health.authOk;
  out["fabricOk"] = health.fabricOk;
  out["ready"] = health.ready;
  return write_json(out);
}

Result<InstallHealth> check_install_health(const Layout& layout, const PackManifest& manifest) {
  InstallHealth health;
  // Without a readable record the version stays empty, which never equals the manifest's version,
  // so ready ends up false.
  if (const auto stored = read_install_state(layout)) health.installedVersion = stored->version;
  const auto mods = layout.mods_dir();
  health.coreOk = core_requirement_met(mods, manifest);
  // An error here or in the next test ends the check, so a partly filled result is never returned.
  ZL_TRY(health.authOk, auth_requirement_met(mods, manifest));
  ZL_TRY(health.fabricOk, fabric_requirement_met(mods, manifest));
  health.ready = health.installedVersion == manifest.version && health.coreOk && health.authOk && health.fabricOk;
  return health;
}

}  // namespace zl
