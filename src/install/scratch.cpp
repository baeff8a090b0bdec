#include "install/scratch.h"

#include <cstdlib>
#include <string>

#include "core/files/fs.h"
#include "core/state/install_state.h"

namespace zl {
namespace {

std::string joined(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string out(a);
  out += b;
  out += c;
  return out;
}

// $TMPDIR, else /tmp; a folder that does not exist yet is made with its parents.
std::filesystem::path temp_dir() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && tmpdir[0] != '\0' ? std::filesystem::path(tmpdir) : std::filesystem::path("/tmp");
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
std::filesystem::path Scratch::auth_jar() const { return dir / "zelto-auth.jar"; }
std::filesystem::path Scratch::fabric_api_jar() const { return dir / "fabric-api.jar"; }

Result<Scratch> create_scratch_dir() {
  const auto temp = temp_dir();
  ZL_TRY(const std::uint64_t millis, unix_millis_now());
  ZL_TRY_VOID(create_dir_all(temp));
  ZL_TRY(auto dir, create_fresh_dir(temp / joined("orvik-launcher-", std::to_string(millis)), 0700));
  return Scratch{std::move(dir)};
}

}  // namespace zl
