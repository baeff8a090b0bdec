/*
 * Feeds chunk lengths to the download progress state and checks the percentages it reports. The
 * state carries the byte count and the announced total from chunk to chunk, so the order of the
 * calls matters.
 */
#include "update/download_progress.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace zl {
namespace {

// One event's percentage; nullopt stands for null.
using Events = std::vector<std::optional<float>>;

// The expected values follow 20 + 70 * received / total, capped at 90: 250 of 1000 gives 37.5. A
// total of 0 stays at 20, and an unknown total gives null.
TEST(DownloadProgress, ChunkEvents) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> total;
    std::vector<std::uint64_t> chunks;
    Events events;  // of every chunk, in order
  };
  const std::optional<float> null;
  const Case cases[] = {
      {"quarters of 1000", 1000, {250, 250, 250, 250}, {20.0F, 37.5F, 55.0F, 72.5F, 90.0F}},
      {"more than announced", 200, {100, 100, 100}, {20.0F, 55.0F, 90.0F, 90.0F}},
      {"announced 0", 0, {10, 10}, {20.0F, 20.0F, 20.0F}},
      {"nothing announced", std::nullopt, {10, 10, 10}, {20.0F, null, null, null}},
      {"one chunk, the whole", 8192, {8192}, {20.0F, 90.0F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateDownloadProgress state;
    Events seen;
    for (const auto length : c.chunks) {
      const auto step = add_download_chunk(state, length, c.total);
      // The first chunk stands for two events, the starting 20 and its own, so four chunks give
      // five.
      if (step.first) seen.emplace_back(20.0F);
      seen.push_back(step.percent);
    }
    EXPECT_EQ(seen, c.events);
  }
}

TEST(DownloadProgress, TotalIsTakenOnceAndCountSaturates) {
  UpdateDownloadProgress state;
  EXPECT_TRUE(add_download_chunk(state, 100, 1000).first);
  // Later chunks do not change the announced total.
  const auto later = add_download_chunk(state, 100, std::nullopt);
  EXPECT_FALSE(later.first);
  // 200 of the 1000 announced first: 20 + 70 * 0.2 = 34.
  EXPECT_EQ(later.percent, std::optional<float>(34.0F));

  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // Adding 10 here would wrap round to 4 in plain unsigned arithmetic; the count must stop at the
  // maximum instead.
  state.received = kMax - 5;
  (void)add_download_chunk(state, 10, std::nullopt);
  EXPECT_EQ(state.received, kMax);
  EXPECT_EQ(add_download_chunk(state, 10, std::nullopt).percent, std::optional<float>(90.0F));
}

}  // namespace
}  // namespace zl
