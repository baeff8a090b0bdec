#pragma once
// Unpacking a whole ZIP archive onto disk.
#include <cstdint>
#include <filesystem>

#include "core/archive/unpack_limit.h"
#include "core/result.h"

namespace zl {

// Extracts every entry with a safe name under `dest`, in central-directory order. Stored modes,
// owners, times and link types are not applied: files get 0666 before the file-creation mask, and
// a symbolic-link entry becomes a regular file holding the link's target text. What the entries
// make may not pass `max_bytes`, counted as extract_tar_gz counts it (a block of
// kUnpackedBlockBytes for each missing folder made for an entry, and the entry's data in whole
// blocks, at least one): an entry or data that would take the total past fails the extraction
// before it is made or written, with unpack_limit_text of the limit ("the archive unpacks to more
// than the limit of <n> bytes"); `max_bytes` is for tests. Stops at the first failure (an I/O
// error's text or the ZIP reader's), leaving what was written.
Result<void> unzip_to_dir(const std::filesystem::path& archive, const std::filesystem::path& dest,
                          std::uint64_t max_bytes = kMaxUnpackedBytes);

}  // namespace zl
