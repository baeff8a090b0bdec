/*
 * Deletes a component's jars from the mods folder by name, so that older versions don't stay
 * beside a new one. Three wrappers choose the prefix, and one shared loop lists and unlinks.
 */
#include "install/remove_existing.h"

#include <unistd.h>

#include <string>
#include <string_view>
#include <system_error>

#include "core/files/fs.h"
#include "core/text.h"

namespace zl {
namespace {

Result<void> remove_jars_starting_with(const std::filesystem::path& mods_dir, std::string_view prefix) {
  if (!entry_exists(mods_dir)) return {};
  std::error_code ec;
  // A failed open or increment sets ec instead of throwing; that ends the loop and is reported
  // after it.
  for (auto it = std::filesystem::directory_iterator(mods_dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    // The lossy text serves only the comparison; unlink gets the original path, so a name with
    // invalid UTF-8 can still be deleted.
    const std::string name = utf8_lossy(it->path().filename().native());
    // unlink, not remove: a directory of such a name must stay.
    if (name.starts_with(prefix) && name.ends_with(".jar")) ::unlink(it->path().c_str());
  }
  if (ec) return fail(os_error_text(ec));
  return {};
}

}  // namespace

Result<void> remove_existing_orvikcore(const std::filesystem::path& mods_dir) {
  return remove_jars_starting_with(mods_dir, "orvikcore-");
}

Result<void> remove_existing_auth(const std::filesystem::path& mods_dir) {
  return remove_jars_starting_with(mods_dir, "zelto-auth-");
}

Result<void> remove_existing_fabric(const std::filesystem::path& mods_dir) {
  return remove_jars_starting_with(mods_dir, "fabric-api-");
}

}  // namespace zl
