#pragma once
// The ceiling on what one archive may unpack to.
#include <cstdint>
#include <string>

#include "core/result.h"

namespace zl {

// The most data one archive may unpack to (4 GiB). The largest archive unpacked, the Java runtime,
// holds about 200 MB, and an update bundle far less; without a ceiling a few megabytes of
// compressed zeros, served with a matching checksum by a mistaken or compromised host, fill the
// disk (gzip packs zeros about 1,000 : 1).
inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{4} << 30;

// The data bytes one unpack has written so far, against its ceiling.
struct UnpackTally {
  std::uint64_t limit = kMaxUnpackedBytes;
  std::uint64_t written = 0;
};

// "the archive unpacks to more than the limit of <limit> bytes"
std::string unpack_limit_text(std::uint64_t limit);

// Counts `bytes` about to be written; fails with unpack_limit_text, counting nothing, when they
// would take the total past the limit, so that they are never written.
Result<void> count_unpacked(UnpackTally& tally, std::uint64_t bytes);

}  // namespace zl
