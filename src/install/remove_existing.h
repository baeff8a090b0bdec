#pragma once
// Clearing a component's older jars from the mods folder before its new jar is copied in.
#include <filesystem>

#include "core/result.h"

namespace zl {

// Each deletes the files whose name starts with its prefix ("orvikcore-", "zelto-auth-",
// "fabric-api-") and ends with ".jar", both case-sensitive; the versionless "zelto-auth.jar" and
// "fabric-api.jar" stay. A missing mods folder is no failure; a failure to list it is. A single
// deletion that fails (a directory of such a name) is passed over.
Result<void> remove_existing_orvikcore(const std::filesystem::path& mods_dir);
Result<void> remove_existing_auth(const std::filesystem::path& mods_dir);
Result<void> remove_existing_fabric(const std::filesystem::path& mods_dir);

}  // namespace zl
