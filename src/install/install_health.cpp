#include "install/install_health.h"

#include "core/json/json.h"
#include "core/state/install_dir.h"
#include "core/state/install_state.h"
#include "install/install_paths.h"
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

Result<InstallHealth> check_install_health(const AppHandle& app, const PackManifest& manifest) {
  ZL_TRY(const auto install_dir, resolve_install_dir(app));
  InstallHealth health;
  if (const auto stored = read_install_state(install_dir)) health.installedVersion = stored->version;
  const auto mods = mods_dir(game_dir(install_dir));
  health.coreOk = core_requirement_met(mods, manifest);
  ZL_TRY(health.authOk, auth_requirement_met(mods, manifest));
  ZL_TRY(health.fabricOk, fabric_requirement_met(mods, manifest));
  health.ready = health.installedVersion == manifest.version && health.coreOk && health.authOk && health.fabricOk;
  return health;
}

}  // namespace zl
