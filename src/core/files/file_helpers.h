#pragma once
// File operations of the installation and the health check. Each streams through fixed buffers and
// fails with one text: an I/O error's text or the ZIP reader's.
#include <filesystem>
#include <string>

#include "core/result.h"

namespace zl {

// SHA-256 of the file's content as 64 lowercase hexadecimal digits.
Result<std::string> sha256_file(const std::filesystem::path& path);

// Extracts every entry with a safe name under `dest`, in central-directory order. Stored modes,
// owners, times and link types are not applied: files get 0666 before the file-creation mask, and
// a symbolic-link entry becomes a regular file holding the link's target text. Stops at the first
// failure, leaving what was written.
Result<void> unzip_to_dir(const std::filesystem::path& archive, const std::filesystem::path& dest);

// Copies one regular file's content and permission bits to `to`, replacing a file there.
Result<void> copy_regular_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the contents of `src` into `dest` recursively (symbolic links followed), with each file's
// permission bits, replacing files of the same name; nothing at `dest` is removed. A source that
// cannot be examined (a missing one) copies nothing and succeeds.
Result<void> copy_dir_contents(const std::filesystem::path& src, const std::filesystem::path& dest);

}  // namespace zl
