#pragma once
// The community pack description the page hands to install_base and check_install_health.
#include <optional>
#include <string>

#include "core/json/record.h"

namespace zl {

struct PackManifest {
  std::string version;
  std::optional<std::string> zipUrl;
  std::optional<std::string> jarUrl;
  std::optional<std::string> sha256;
  std::optional<std::string> authJarUrl;
  std::optional<std::string> authSha256;
  std::optional<std::string> authVersion;
  std::optional<std::string> fabricJarUrl;
  std::optional<std::string> fabricSha256;
  std::optional<std::string> fabricVersion;  // the Fabric API version
};

const RecordDef<PackManifest>& pack_manifest_def();

}  // namespace zl
