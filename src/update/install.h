#pragma once
// Putting a verified update in place of the running launcher.
#include <filesystem>

#include "core/result.h"

namespace zl {

// The running program's executable (/proc/self/exe, links resolved).
Result<std::filesystem::path> running_executable();

// Replaces the bundle folder "Zelto Launcher" that holds `executable` with the one the archive at
// `archive_path` holds. Called only after the archive's signature was verified; the archive lies
// in a private folder that is removed after the call.
Result<void> install_update(const std::filesystem::path& archive_path, const std::filesystem::path& executable);

}  // namespace zl
