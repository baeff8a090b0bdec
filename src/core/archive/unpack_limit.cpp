/*
 * Keeps the running total of what an archive takes on disk and fails before it passes the limit.
 * count_unpacked_entry charges an entry's folders and declared size first; the data calls that
 * follow charge only what goes beyond that.
 */
#include "core/archive/unpack_limit.h"

#include <sys/stat.h>

#include <cstddef>
#include <limits>
#include <vector>

#include "core/text.h"

namespace zl {
namespace {

constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint64_t>::max();

Result<void> count(UnpackTally& tally, std::uint64_t bytes) {
  // Subtracting avoids a sum that could wrap. With limit 100 and 90 written, 10 more pass and 11
  // fail, leaving the tally unchanged.
  if (tally.written > tally.limit || bytes > tally.limit - tally.written) return fail(unpack_limit_text(tally.limit));
  tally.written += bytes;
  return {};
}

// `bytes` in whole blocks, at least one; past any limit where that cannot be spelled.
std::uint64_t whole_blocks(std::uint64_t bytes) {
  if (bytes == 0) return kUnpackedBlockBytes;
  if (bytes > kMaxCount - (kUnpackedBlockBytes - 1)) return kMaxCount;
  return (bytes + kUnpackedBlockBytes - 1) / kUnpackedBlockBytes * kUnpackedBlockBytes;
}

}  // namespace

std::string unpack_limit_text(std::uint64_t limit) {
  return "the archive unpacks to more than the limit of " + std::to_string(limit) + " bytes";
}

Result<void> count_unpacked_entry(UnpackTally& tally, std::uint64_t folders, std::uint64_t size) {
  const std::uint64_t entry = whole_blocks(size);
  const std::uint64_t made_above =
      folders > kMaxCount / kUnpackedBlockBytes ? kMaxCount : folders * kUnpackedBlockBytes;
  // Overflow is held at the maximum instead of wrapping to a small charge.
  ZL_TRY_VOID(count(tally, made_above > kMaxCount - entry ? kMaxCount : made_above + entry));
  tally.entry_counted = entry;
  tally.entry_end = 0;
  return {};
}

// The last component is left out because it is the entry itself. If only "a" exists, "a/b/c/f"
// gives 2.
std::uint64_t missing_folders(const std::string& base, std::string_view name) {
  const std::vector<std::string_view> parts = split_path_components(name);
  std::uint64_t missing = 0;
  std::string path = base;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (missing == 0) {
      path += '/';
      path += parts[i];
      struct stat st {};
      // Once one folder is missing, nothing below it exists, so the lookups stop.
      if (::lstat(path.c_str(), &st) == 0) continue;
    }
    if (parts[i] != "..") ++missing;
  }
  return missing;
}

Result<void> count_unpacked_at(UnpackTally& tally, std::uint64_t offset, std::uint64_t bytes) {
  // Counting up to the end of the data includes any hole before it.
  const std::uint64_t end = offset > kMaxCount - bytes ? kMaxCount : offset + bytes;
  if (end <= tally.entry_end) return {};
  const std::uint64_t takes = whole_blocks(end);
  if (takes > tally.entry_counted) {
    // Only blocks beyond those already charged are added.
    ZL_TRY_VOID(count(tally, takes - tally.entry_counted));
    tally.entry_counted = takes;
  }
  tally.entry_end = end;
  return {};
}

Result<void> count_unpacked(UnpackTally& tally, std::uint64_t bytes) {
  return count_unpacked_at(tally, tally.entry_end, bytes);
}

}  // namespace zl
