#pragma once
// The pack's three jars in the mods folder: their file names, and whether each is in place as a
// manifest asks. The health check and the install's fast path decide with the same tests.
#include <filesystem>
#include <string>

#include "core/result.h"
#include "install/pack_manifest.h"

namespace zl {

// "orvikcore-<version>.jar"; the version texts are inserted unchanged.
std::string core_jar_name(const PackManifest& manifest);
// "zelto-auth-<authVersion>.jar", or "zelto-auth.jar" without an auth version.
std::string auth_jar_name(const PackManifest& manifest);
// "fabric-api-<fabricVersion>.jar", or "fabric-api.jar" without a Fabric API version.
std::string fabric_api_jar_name(const PackManifest& manifest);

// Met without a `jarUrl`; otherwise when an entry of the core jar's name exists (of any kind,
// links followed). The core jar is never hashed here.
bool core_requirement_met(const std::filesystem::path& mods_dir, const PackManifest& manifest);

// Met without an address; otherwise the jar must exist and, when an expected hash is given, its
// SHA-256 must match it. A jar that exists but cannot be hashed fails with the read's text.
Result<bool> auth_requirement_met(const std::filesystem::path& mods_dir, const PackManifest& manifest);
Result<bool> fabric_requirement_met(const std::filesystem::path& mods_dir, const PackManifest& manifest);

}  // namespace zl
