#pragma once
// File operations of the installation and the health check. Each streams through fixed buffers and
// fails with an I/O error's text.
#include <filesystem>
#include <string>

#include "core/result.h"

namespace zl {

// SHA-256 of the file's content as 64 lowercase hexadecimal digits.
Result<std::string> sha256_file(const std::filesystem::path& path);

// Copies one regular file's content and permission bits to `to`, replacing a file there.
Result<void> copy_regular_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the contents of `src` into `dest` recursively (symbolic links followed), with each file's
// permission bits, replacing files of the same name; nothing at `dest` is removed. A source that
// cannot be examined (a missing one) copies nothing and succeeds.
Result<void> copy_dir_contents(const std::filesystem::path& src, const std::filesystem::path& dest);

}  // namespace zl
