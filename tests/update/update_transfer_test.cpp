// The update's two transfers, the manifest and the archive, against bodies that would hold them
// forever: one that never ends and one that trickles in. Called directly, so that the time-out and
// the archive's ceiling can be scaled down.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "core/net/http.h"
#include "core/net/url.h"
#include "support/fake_server.h"
#include "update/update_check.h"
#include "update/update_download.h"

namespace zl {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;
using test::FakeServer;

constexpr const char* kTimedOut = "error reading response body: operation timed out";
// Long enough for a loopback reply on a busy machine, short enough to wait for in a test.
const HttpOptions kQuick{1000ms, {}};

// 600 bytes announced, one sent every 20 ms: no single wait comes near the time-out.
FakeReply trickle(const std::string& body) {
  FakeReply reply = FakeReply::text(200, body, "application/octet-stream");
  for (std::size_t at = 1; at < body.size(); ++at) reply.pauses.push_back({at, 20ms});
  return reply;
}

FakeReply endless() {
  FakeReply reply = FakeReply::text(200, "\x1f\x8b", "application/octet-stream");
  reply.zeros = test::kEndless;
  reply.framing = test::Framing::Chunked;
  return reply;
}

TEST(UpdateTransfers, ManifestThatTricklesFailsAfterOneTimeout) {
  FakeServer server;
  const std::string manifest = R"({"version":"1.2.0","notes":")" + std::string(570, 'n') + R"("})";
  ASSERT_EQ(manifest.size(), 600U);
  server.route("/manifest.json", trickle(manifest));
  const Url endpoint = parse_url(server.url("/manifest.json")).value();
  const auto r =
      test::within_deadline(server, 20s, [&] { return fetch_launcher_manifest(Settings{}, endpoint, kQuick); });
  ASSERT_TRUE(r.has_value()) << "still fetching after 20 s";
  ASSERT_FALSE(r->ok());
  EXPECT_EQ(r->error(), kTimedOut);
}

// The archive stops at its ceiling (at most one piece stored past it) or after one time-out of
// trickle; its file is left in the folder, which its owner removes.
TEST(UpdateTransfers, ArchiveThatNeverEndsOrTricklesStops) {
  constexpr std::uint64_t kCeiling = std::uint64_t{1} << 20;
  const struct {
    const char* name;
    FakeReply reply;
    std::string error;
  } cases[] = {
      {"endless", endless(), "error reading response body: body exceeds the limit of 1048576 bytes"},
      {"trickle", trickle(std::string(600, 'u')), kTimedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    server.route("/update.tar.gz", c.reply);
    test::ScratchDir folder;
    std::uint64_t received = 0;
    const auto r = test::within_deadline(server, 20s, [&] {
      return download_update(
          Settings{}, server.url("/update.tar.gz"), folder.path(),
          [&](std::uint64_t length, std::optional<std::uint64_t>) { received += length; }, kQuick, kCeiling);
    });
    ASSERT_TRUE(r.has_value()) << "still downloading after 20 s, " << received << " bytes received";
    ASSERT_FALSE(r->ok());
    EXPECT_EQ(r->error(), c.error);
    EXPECT_LE(std::filesystem::file_size(folder / "update.tar.gz"), kCeiling + 8192);
  }
}

}  // namespace
}  // namespace zl
