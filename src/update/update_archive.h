#pragma once
// The names inside an update archive, checked before anything of it is unpacked.
#include <filesystem>

#include "core/result.h"

namespace zl {

// Every entry must land where its name says, since the unpacker silently leaves out the others:
// no absolute name, no ".." component, no name below a symbolic link of the archive, and the same
// for the name a hard link refers to. Fails with libarchive's text for an input that is no gzip
// tar archive, else with "the update archive holds an entry outside the bundle folder: " and the
// first such name.
Result<void> check_update_archive(const std::filesystem::path& archive);

}  // namespace zl
