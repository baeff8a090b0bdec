/*
 * Finds the installed bundle folder, checks an unpacked one and exchanges the two. An update first
 * asks bundle_of what to replace, then unpacked_bundle what to put there, and only then calls
 * swap_bundle. Nothing on disk changes before that last step, so a refusal by the first two leaves
 * the installation as it was.
 */
#include "update/bundle.h"

#include <string>
#include <system_error>
#include <vector>

#include "core/files/fs.h"
#include "update/link_check.h"

namespace zl {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInvalidFormat = "invalid updater binary format";
constexpr const char* kMoveFailed = "Failed to move the new app into place";

// symlink_status does not follow links, so a link to an executable is refused, as is a file its
// owner may not run.
bool is_executable_file(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  return !ec && fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

}  // namespace

Result<fs::path> bundle_of(const fs::path& executable) {
  const fs::path bundle = executable.parent_path();
  if (executable.filename() != kBundleExecutableName || bundle.filename() != kBundleFolderName) {
    return fail("the running program " + path_text(executable) + " is not the " + std::string(kBundleExecutableName) +
                " of a \"" + std::string(kBundleFolderName) + "\" bundle folder, so nothing was replaced");
  }
  return bundle;
}

Result<fs::path> unpacked_bundle(const fs::path& unpacked) {
  std::error_code ec;
  std::vector<fs::path> entries;
  // Hidden entries are listed too, so a stray file beside the folder makes the count 2 and the
  // archive is refused.
  for (fs::directory_iterator it(unpacked, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (ec) return fail(os_error_text(ec));
  if (entries.size() != 1 || entries[0].filename() != kBundleFolderName) return fail(kInvalidFormat);
  const fs::path bundle = entries[0];
  // Again without following: the bundle itself must be a real folder, not a link to one.
  if (!fs::is_directory(fs::symlink_status(bundle, ec)) || !is_executable_file(bundle / kBundleExecutableName)) {
    return fail(kInvalidFormat);
  }
  // Directory links are not followed, so the walk stays inside the bundle.
  for (fs::recursive_directory_iterator it(bundle, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_symlink(ec) || !link_leads_outside(bundle, it->path())) continue;
    const fs::path name = fs::path(kBundleFolderName) / it->path().lexically_relative(bundle);
    return fail("the update archive holds a link that leads outside the bundle folder: " + path_text(name) + " -> " +
                path_text(fs::read_symlink(it->path(), ec)));
  }
  // An error ends the loop just as the last entry does; without this check a half-walked bundle
  // would pass.
  if (ec) return fail(os_error_text(ec));
  return bundle;
}

Result<void> swap_bundle(const fs::path& bundle, const fs::path& replacement, const fs::path& aside) {
  std::error_code ec;
  fs::rename(bundle, aside, ec);
  if (ec) return fail(kMoveFailed);
  fs::rename(replacement, bundle, ec);
  if (!ec) return {};
  // The first move worked and the second did not, so the old bundle is still whole at `aside` and
  // can be renamed back.
  fs::rename(aside, bundle, ec);
  if (ec) {
    return fail(std::string(kMoveFailed) + "; the previous app could not be put back either and is at " +
                path_text(aside));
  }
  return fail(kMoveFailed);
}

}  // namespace zl
