#pragma once
// check_install_health: whether the recorded installation matches a manifest and the pack's jars
// are in place. Changes nothing on disk.
#include <optional>
#include <string>

#include "app/layout.h"
#include "core/result.h"
#include "install/pack_manifest.h"

namespace zl {

struct InstallHealth {
  std::optional<std::string> installedVersion;
  bool coreOk = false;
  bool authOk = false;
  bool fabricOk = false;
  bool ready = false;
};

std::string to_json(const InstallHealth& health);

// Hashes the auth and Fabric API jars in full when their hashes are given, on the caller's thread.
// Fails with the read error of a jar that cannot be hashed (the auth jar's before the Fabric API is
// looked at).
Result<InstallHealth> check_install_health(const Layout& layout, const PackManifest& manifest);

}  // namespace zl
