/*
 * Derives the three jar names from a manifest and decides whether each jar is in place. The auth
 * and Fabric API tests share one helper that goes from cheap to costly: address, existence, then
 * hash. The core jar is judged by name alone; as its name carries the version, a manifest with a
 * new version isn't met until a jar of that name exists.
 */
#include "install/mod_files.h"

#include "core/files/digest.h"
#include "core/files/file_helpers.h"
#include "core/files/fs.h"

namespace zl {
namespace {

Result<bool> jar_requirement_met(const std::filesystem::path& jar, const std::optional<std::string>& url,
                                 const std::optional<std::string>& expected_sha256) {
  // No address means the manifest asks for no such jar, so the disk isn't looked at and a hash
  // given alone has no effect.
  if (!url) return true;
  if (!entry_exists(jar)) return false;
  if (!expected_sha256) return true;
  ZL_TRY(const std::string actual, sha256_file(jar));
  return hex_equal(*expected_sha256, actual);
}

}  // namespace

std::string core_jar_name(const PackManifest& manifest) { return "orvikcore-" + manifest.version + ".jar"; }

std::string auth_jar_name(const PackManifest& manifest) {
  return manifest.authVersion ? "zelto-auth-" + *manifest.authVersion + ".jar" : "zelto-auth.jar";
}

std::string fabric_api_jar_name(const PackManifest& manifest) {
  return manifest.fabricVersion ? "fabric-api-" + *manifest.fabricVersion + ".jar" : "fabric-api.jar";
}

bool core_requirement_met(const std::filesystem::path& mods_dir, const PackManifest& manifest) {
  return !manifest.jarUrl || entry_exists(mods_dir / core_jar_name(manifest));
}

Result<bool> auth_requirement_met(const std::filesystem::path& mods_dir, const PackManifest& manifest) {
  return jar_requirement_met(mods_dir / auth_jar_name(manifest), manifest.authJarUrl, manifest.authSha256);
}

Result<bool> fabric_requirement_met(const std::filesystem::path& mods_dir, const PackManifest& manifest) {
  return jar_requirement_met(mods_dir / fabric_api_jar_name(manifest), manifest.fabricJarUrl, manifest.fabricSha256);
}

}  // namespace zl
