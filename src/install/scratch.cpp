/*
 * Creates one install's private download folder and fixes the names used inside it. The path
 * methods only join a name onto dir; they neither create nor check anything.
 */
#include "install/scratch.h"

#include <string>

#include "core/files/fs.h"

namespace zl {
namespace {

// The third part may be left out: "fabric-installer-", "1.0.1" and ".jar" give
// fabric-installer-1.0.1.jar, while the scratch folder's name needs just two.
std::string joined(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string out(a);
  out += b;
  out += c;
  return out;
}

}  // namespace

std::filesystem::path Scratch::java_archive() const { return dir / "java17.archive"; }
std::filesystem::path Scratch::java_archive_checksum() const { return dir / "java17.archive.sha256.txt"; }
std::filesystem::path Scratch::fabric_installer(std::string_view version) const {
  return dir / joined("fabric-installer-", version, ".jar");
}
std::filesystem::path Scratch::fabric_installer_checksum(std::string_view version) const {
  return dir / joined("fabric-installer-", version, ".jar.sha1");
}
std::filesystem::path Scratch::pack_archive() const { return dir / "pack.zip"; }
std::filesystem::path Scratch::pack_extract_dir() const { return dir / "extract"; }
std::filesystem::path Scratch::core_jar(std::string_view jar_name) const { return dir / jar_name; }
// The auth and Fabric API jars have fixed names here, whatever versions the manifest gives; the
// versioned names come from mod_files.
std::filesystem::path Scratch::auth_jar() const { return dir / "zelto-auth.jar"; }
std::filesystem::path Scratch::fabric_api_jar() const { return dir / "fabric-api.jar"; }

Result<Scratch> create_scratch_dir(const std::filesystem::path& temp_dir, std::uint64_t unix_millis) {
  ZL_TRY_VOID(create_dir_all(temp_dir));
  // The path that comes back may carry a suffix, so later steps must work from dir and not build
  // the name again.
  ZL_TRY(auto dir, create_fresh_dir(temp_dir / joined("orvik-launcher-", std::to_string(unix_millis)), 0700));
  return Scratch{std::move(dir)};
}

}  // namespace zl
