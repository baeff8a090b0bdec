#include "update/install.h"

#include <system_error>

#include "core/archive/tar_gz.h"
#include "core/files/fs.h"
#include "update/bundle.h"
#include "update/private_dir.h"
#include "update/update_archive.h"

namespace zl {

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot find the running program: " + os_error_text(ec));
  return path;
}

Result<void> install_update(const std::filesystem::path& archive_path, const std::filesystem::path& executable,
                            std::uint64_t max_unpacked_bytes) {
  ZL_TRY(const auto bundle, bundle_of(executable));
  ZL_TRY_VOID(check_update_archive(archive_path));
  // Beside the bundle, so that both moves stay on one file system and are plain renames.
  ZL_TRY(PrivateDir staging, make_private_dir(bundle.parent_path(), ".zelto-update-"));
  ZL_TRY_VOID(extract_tar_gz(archive_path, staging.path() / "new", max_unpacked_bytes));
  ZL_TRY(const auto replacement, unpacked_bundle(staging.path() / "new"));
  const auto aside = staging.path() / "old";
  auto swapped = swap_bundle(bundle, replacement, aside);
  std::error_code ec;
  // The old bundle stays if it could not be put back; otherwise it goes with the staging folder.
  if (!swapped.ok() && std::filesystem::exists(std::filesystem::symlink_status(aside, ec))) staging.keep();
  return swapped;
}

}  // namespace zl
