#pragma once
// The ceiling on what one archive may unpack to.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zl {

// The most one archive may unpack to (4 GiB). The largest archive unpacked, the Java runtime,
// holds about 200 MB, and an update bundle far less; without a ceiling a few megabytes of
// compressed zeros, served with a matching checksum by a mistaken or compromised host, fill the
// disk (gzip packs zeros about 1,000 : 1).
inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{4} << 30;

// The unit the ceiling counts in, as the disk takes space: every entry an unpack makes (file,
// folder, link) takes at least one block, data or not, and a file's data takes whole blocks. So an
// archive of many empty or barely-filled entries, which packs to almost nothing, is bounded too.
inline constexpr std::uint64_t kUnpackedBlockBytes = 4096;

// What one unpack has made so far, against its ceiling.
struct UnpackTally {
  std::uint64_t limit = kMaxUnpackedBytes;
  std::uint64_t written = 0;        // counted so far, in whole blocks
  std::uint64_t entry_counted = 0;  // of that, what the entry being written has counted
  std::uint64_t entry_end = 0;      // where the data written to that entry so far ends
};

// "the archive unpacks to more than the limit of <limit> bytes"
std::string unpack_limit_text(std::uint64_t limit);

// Counts an entry about to be made, whose data will reach `size` bytes (a file's whole size, the
// holes of a sparse file included), and `folders` missing above it that are made for it: a block
// for each folder, and the entry's size in whole blocks, at least one. Fails with unpack_limit_text,
// counting nothing, when that would take the total past the limit, so that nothing of it is made.
Result<void> count_unpacked_entry(UnpackTally& tally, std::uint64_t folders = 0, std::uint64_t size = 0);

// How many folders above entry `name` are missing under `base` and so are made for it: its ordinary
// components before the last, from the first that does not exist.
std::uint64_t missing_folders(const std::string& base, std::string_view name);

// Counts `bytes` of the current entry's data about to be written at `offset`: only the whole blocks
// it takes the entry past what it has already counted add. Fails like count_unpacked_entry, so that
// they are never written.
Result<void> count_unpacked_at(UnpackTally& tally, std::uint64_t offset, std::uint64_t bytes);

// The same for `bytes` written right after the entry's data so far.
Result<void> count_unpacked(UnpackTally& tally, std::uint64_t bytes);

}  // namespace zl
