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

// What each entry an unpack makes (file, folder, link) takes of the ceiling at least, data or not:
// on disk it takes an inode and mostly a block, so an archive of many empty entries, which packs
// to almost nothing, is bounded too.
inline constexpr std::uint64_t kUnpackedEntryBytes = 4096;

// What one unpack has made so far, against its ceiling.
struct UnpackTally {
  std::uint64_t limit = kMaxUnpackedBytes;
  std::uint64_t written = 0;     // counted so far
  std::uint64_t entry_data = 0;  // data bytes of the entry being written
};

// "the archive unpacks to more than the limit of <limit> bytes"
std::string unpack_limit_text(std::uint64_t limit);

// Counts an entry about to be made, and `folders` missing above it that are made for it, at
// kUnpackedEntryBytes each; fails with unpack_limit_text, counting nothing, when that would take
// the total past the limit, so that nothing of it is made.
Result<void> count_unpacked_entry(UnpackTally& tally, std::uint64_t folders = 0);

// How many folders above entry `name` are missing under `base` and so are made for it: its ordinary
// components before the last, from the first that does not exist.
std::uint64_t missing_folders(const std::string& base, std::string_view name);

// Counts `bytes` of the current entry's data about to be written: only what takes its data past
// the kUnpackedEntryBytes already counted for it adds. Fails like count_unpacked_entry, so that
// they are never written.
Result<void> count_unpacked(UnpackTally& tally, std::uint64_t bytes);

}  // namespace zl
