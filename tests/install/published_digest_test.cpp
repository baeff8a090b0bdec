// The checksum files published beside a download: at most 4 KiB, however the server frames them.
#include "install/published_digest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fake_server.h"

namespace zl {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::Framing;

const std::string kSha1(40, 'a');
// Upper-case digits, expected back as published: the digest is not folded to lower case.
const std::string kSha256(64, 'B');

// `digest` padded with blanks to `length` bytes.
std::string padded(const std::string& digest, std::size_t length) {
  // `length` must be at least the digest's size, as the unsigned subtraction would otherwise wrap
  // to a huge count.
  return digest + std::string(length - digest.size(), ' ');
}

TEST(PublishedDigest, ChecksumFileHoldsAtMostFourKibibytes) {
  // Blanks and a newline after the digest are accepted, so length alone separates the rows: 4095
  // padded bytes and a newline make 4096 and pass, one more is refused.
  const struct {
    const char* name;
    DigestAlgorithm algorithm;
    std::string text;
    bool accepted;
  } cases[] = {
      {".sha1 of 4096 bytes", DigestAlgorithm::Sha1, padded(kSha1, 4096), true},
      {".sha1 of 4097 bytes", DigestAlgorithm::Sha1, padded(kSha1, 4097), false},
      {".sha256.txt of 4096 bytes", DigestAlgorithm::Sha256, padded(kSha256, 4095) + "\n", true},
      {".sha256.txt of 4097 bytes", DigestAlgorithm::Sha256, padded(kSha256, 4096) + "\n", false},
  };
  // Only a declared length tells the size ahead of the body; with the other framings the limit has
  // to hold on the bytes as they arrive.
  for (const Framing framing : {Framing::Length, Framing::Chunked, Framing::Close}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", framing " + std::to_string(static_cast<int>(framing)));
      FakeServer server;
      FakeReply reply = FakeReply::text(200, c.text);
      reply.framing = framing;
      server.route("/file.sum", reply);
      test::ScratchDir dir;
      const auto target = dir / "file.sum";
      DownloadTuning tuning;
      // Any wait the download asks for through this hook costs the test no time.
      tuning.pause = [](std::chrono::milliseconds) {};
      const auto r = fetch_published_digest(Settings{}, server.url("/file.sum"), target, c.algorithm, tuning);
      if (c.accepted) {
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(*r, c.algorithm == DigestAlgorithm::Sha1 ? kSha1 : kSha256);
      } else {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "invalid checksum file: " + server.url("/file.sum"));
        // A refused file leaves neither the target nor its partial download behind.
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_FALSE(std::filesystem::exists(partial_download_path(target)));
      }
    }
  }
}

}  // namespace
}  // namespace zl
