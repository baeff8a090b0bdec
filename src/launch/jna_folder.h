#pragma once
// The JNA folder's operations on a folder given by the caller: ensure_jna_dir and ensure_jna_native
// pass Layout::jna_dir(), tests a folder of their own, so they never touch the one a running
// launcher uses.
#include <filesystem>
#include <vector>

#include "core/result.h"

namespace zl {

Result<void> ensure_jna_dir_at(const std::filesystem::path& dir);
Result<void> ensure_jna_native_at(const std::vector<std::filesystem::path>& classpath,
                                  const std::filesystem::path& dir);

}  // namespace zl
