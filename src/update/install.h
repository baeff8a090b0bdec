#pragma once
// Putting a verified update in place of the running launcher.
#include <cstdint>
#include <filesystem>

#include "core/archive/unpack_limit.h"
#include "core/result.h"

namespace zl {

// The running program's executable (/proc/self/exe, links resolved).
Result<std::filesystem::path> running_executable();

// Replaces the bundle folder "Zelto Launcher" that holds `executable` with the one the gzip tar
// archive at `archive_path` holds. Called only after the archive's signature was verified. The
// archive's names are checked first; it is unpacked into a private folder beside the bundle; the
// new bundle must hold an executable `zelto-launcher` and no link leading out of it; then the old
// bundle is moved aside, the new one moved in and the old one removed. Nothing it unpacked is run.
// On any failure the old bundle stays in place. An archive that unpacks to more than
// `max_unpacked_bytes` (for tests) fails so, and the private folder goes with what it unpacked.
// Asks for no extra rights: a bundle the user cannot replace fails with the I/O error's text.
Result<void> install_update(const std::filesystem::path& archive_path, const std::filesystem::path& executable,
                            std::uint64_t max_unpacked_bytes = kMaxUnpackedBytes);

}  // namespace zl
