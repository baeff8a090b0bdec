#include "core/archive/unpack_limit.h"

namespace zl {

std::string unpack_limit_text(std::uint64_t limit) {
  return "the archive unpacks to more than the limit of " + std::to_string(limit) + " bytes";
}

Result<void> count_unpacked(UnpackTally& tally, std::uint64_t bytes) {
  if (tally.written > tally.limit || bytes > tally.limit - tally.written) return fail(unpack_limit_text(tally.limit));
  tally.written += bytes;
  return {};
}

}  // namespace zl
