#pragma once
// Unpacking a whole ZIP archive onto disk.
#include <filesystem>

#include "core/result.h"

namespace zl {

// Extracts every entry with a safe name under `dest`, in central-directory order. Stored modes,
// owners, times and link types are not applied: files get 0666 before the file-creation mask, and
// a symbolic-link entry becomes a regular file holding the link's target text. Stops at the first
// failure (an I/O error's text or the ZIP reader's), leaving what was written.
Result<void> unzip_to_dir(const std::filesystem::path& archive, const std::filesystem::path& dest);

}  // namespace zl
