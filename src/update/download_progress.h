#pragma once
// The percentages that the download events of a self-update carry.
#include <cstdint>
#include <optional>

namespace zl {

// Kept for one download.
struct UpdateDownloadProgress {
  std::uint64_t received = 0;  // bytes so far, saturating
  bool first_chunk_seen = false;
  std::optional<std::uint64_t> total;  // the announced length, taken at the first chunk
};

// What one received chunk reports: on the first chunk an event at 20 comes first, then every chunk
// sends its own percentage (absent when no total was announced).
struct ChunkProgress {
  bool first = false;
  std::optional<float> percent;
};

// Adds a chunk to `state` and works out its events. The percentage is computed in 32-bit floats:
// 20 + received / total * 70, kept within 20..90; 20 when the announced total is 0.
ChunkProgress add_download_chunk(UpdateDownloadProgress& state, std::uint64_t chunk_length,
                                 std::optional<std::uint64_t> announced_total);

}  // namespace zl
