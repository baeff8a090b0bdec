/*
 * Adds up the bytes of one download and maps them onto the 20 to 90 part of the progress scale.
 */
#include "update/download_progress.h"

#include <limits>

namespace zl {

ChunkProgress add_download_chunk(UpdateDownloadProgress& state, std::uint64_t chunk_length,
                                 std::optional<std::uint64_t> announced_total) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Compares with the room left, because the sum itself could wrap round.
  state.received = chunk_length > kMax - state.received ? kMax : state.received + chunk_length;
  ChunkProgress out;
  if (!state.first_chunk_seen) {
    state.first_chunk_seen = true;
    // Later chunks cannot change the total.
    state.total = announced_total;
    out.first = true;
  }
  if (!state.total) return out;
  if (*state.total == 0) {
    out.percent = 20.0F;
    return out;
  }
  const float ratio = static_cast<float>(state.received) / static_cast<float>(*state.total);
  // 50 of 200 bytes give 20 + 0.25 * 70 = 37.5.
  float percent = 20.0F + ratio * 70.0F;
  if (percent < 20.0F) percent = 20.0F;
  // Reached when more arrives than was announced.
  if (percent > 90.0F) percent = 90.0F;
  out.percent = percent;
  return out;
}

}  // namespace zl
