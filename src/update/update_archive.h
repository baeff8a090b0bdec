#pragma once
// The names inside an update archive, checked before anything of it is unpacked.
#include <filesystem>

#include "core/result.h"

namespace zl {

// Every entry must be a file, a folder, a symbolic link or a hard link without data of its own.
// It must also land where its name says, since the unpacker silently leaves out the others: no
// absolute name, no ".." component, no name below a symbolic link of the archive, and the same for
// the name a hard link refers to. Fails with libarchive's text for an input that is no gzip tar
// archive or a damaged one (a header with a wrong checksum included), else with the first entry
// that breaks a rule: "the update archive holds an entry that is not a file, folder or link: ",
// "the update archive holds a hard link that carries data: " or "the update archive holds an entry
// outside the bundle folder: ", followed by its name.
Result<void> check_update_archive(const std::filesystem::path& archive);

}  // namespace zl
