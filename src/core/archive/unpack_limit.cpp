#include "core/archive/unpack_limit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/text.h"

namespace zl {
namespace {

Result<void> count(UnpackTally& tally, std::uint64_t bytes) {
  if (tally.written > tally.limit || bytes > tally.limit - tally.written) return fail(unpack_limit_text(tally.limit));
  tally.written += bytes;
  return {};
}

}  // namespace

std::string unpack_limit_text(std::uint64_t limit) {
  return "the archive unpacks to more than the limit of " + std::to_string(limit) + " bytes";
}

Result<void> count_unpacked_entry(UnpackTally& tally, std::uint64_t folders) {
  ZL_TRY_VOID(count(tally, (folders + 1) * kUnpackedEntryBytes));
  tally.entry_data = 0;
  return {};
}

std::uint64_t missing_folders(const std::string& base, std::string_view name) {
  const std::vector<std::string_view> parts = split_path_components(name);
  std::uint64_t missing = 0;
  std::string path = base;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (missing == 0) {
      path += '/';
      path += parts[i];
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0) continue;
    }
    if (parts[i] != "..") ++missing;
  }
  return missing;
}

Result<void> count_unpacked(UnpackTally& tally, std::uint64_t bytes) {
  // The entry's first kUnpackedEntryBytes of data were counted with the entry.
  const std::uint64_t counted = std::max(tally.entry_data, kUnpackedEntryBytes);
  const std::uint64_t data = tally.entry_data + bytes;
  ZL_TRY_VOID(count(tally, data > counted ? data - counted : 0));
  tally.entry_data = data;
  return {};
}

}  // namespace zl
