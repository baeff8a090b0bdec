// Checked downloads: the partial file's name, digests and sizes computed while the body is stored,
// the partial file on a mismatch, a downloader kept over failures, and the progress callback.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "core/files/digest.h"
#include "core/files/fs.h"
#include "core/net/download.h"
#include "support/fake_server.h"

namespace zl {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::Framing;

std::string upper(std::string s) {
  // toupper is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The size cases below use 69999 and 70001, one byte to either side of this length.
const std::string kBody(70000, 'z');

// The expected digest comes from the same hasher that digest_test.cpp holds to known vectors, so
// no literal has to change when kBody does.
std::string body_digest(DigestAlgorithm algorithm) {
  Hasher hasher = make_hasher(algorithm).value();
  hasher_update(hasher, kBody);
  return hasher_finish_hex(hasher);
}

// Replaces the waits between attempts with a record of their lengths in milliseconds, so the tests
// run at full speed and can still check the pauses. The log is kept as a pointer and has to
// outlive the downloader.
DownloadTuning no_pauses(std::vector<long long>* log) {
  DownloadTuning t;
  t.pause = [log](std::chrono::milliseconds d) { log->push_back(d.count()); };
  return t;
}

// The suffix goes on the last real name: a trailing slash or "/." is dropped first. Paths that end
// in no file name, such as "/", "." or "dir/..", come back unchanged. A byte that is not valid
// UTF-8 is replaced by U+FFFD, so 0xE9 becomes EF BF BD in the partial name.
TEST(PartialDownloadPath, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"/games/versions/1.20.1/1.20.1.jar", "/games/versions/1.20.1/1.20.1.jar.part"},
      {"pack.zip", "pack.zip.part"},
      {"dir/sub/", "dir/sub.part"},
      {"dir/sub/.", "dir/sub.part"},
      {"/", "/"},
      {"dir/..", "dir/.."},
      {".", "."},
      {"dir/caf\xE9.jar", "dir/caf\xEF\xBF\xBD.jar.part"},
  };
  for (const auto& [target, partial] : cases) EXPECT_EQ(partial_download_path(target).native(), partial) << target;
}

// Each test gets its own server, scratch directory and pause log. Downloaders made within one test
// write to the same pauses_, so it tells about the test as a whole.
class CheckedDownload : public ::testing::Test {
 protected:
  CheckedDownload() { server_.route("/file", FakeReply::text(200, kBody, "application/octet-stream")); }
  Downloader downloader() {
    auto made = make_downloader(HttpTrust{}, no_pauses(&pauses_));
    // EXPECT and not ASSERT, because this function returns a value.
    EXPECT_TRUE(made.ok()) << made.error();
    return std::move(made).value();
  }
  // The folder sub does not exist at first, so a successful download also has to create the parent
  // directories of its target.
  DownloadRequest request() const {
    return DownloadRequest{.url = server_.url("/file"), .target = dir_ / "sub/file.bin"};
  }

  FakeServer server_{test::FakeServerOptions{.requests_per_connection = 100}};
  test::ScratchDir dir_;
  std::vector<long long> pauses_;
};

// The expected digest may be in either case, and digest and size can be asked for together or
// alone; whatever is left empty isn't checked.
TEST_F(CheckedDownload, MatchingChecksStoreTheFile) {
  const std::string sha1 = body_digest(DigestAlgorithm::Sha1);
  const struct {
    std::optional<Digest> expected;
    std::optional<std::uint64_t> size;
  } cases[] = {
      {Digest{DigestAlgorithm::Sha1, sha1}, std::nullopt},
      {Digest{DigestAlgorithm::Sha1, upper(sha1)}, kBody.size()},
      {Digest{DigestAlgorithm::Sha256, upper(body_digest(DigestAlgorithm::Sha256))}, std::nullopt},
      {std::nullopt, kBody.size()},
  };
  for (const auto& c : cases) {
    // Clears the file of the previous round, so that the content read below must come from this
    // download. Removing a file that isn't there is no error.
    std::filesystem::remove(request().target);
    Downloader d = downloader();
    DownloadRequest s = request();
    s.expected = c.expected;
    s.size = c.size;
    const auto r = download(d, s);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read_file(s.target).value(), kBody);
    // After success the body is under its final name only.
    EXPECT_FALSE(std::filesystem::exists(partial_download_path(s.target)));
  }
}

// A file that was there before must survive a failed check, because the body goes to the partial
// file and the target is replaced only once the checks have passed.
TEST_F(CheckedDownload, MismatchKeepsTheTargetRemovesThePartAndStopsAtOnce) {
  const std::string sha1 = body_digest(DigestAlgorithm::Sha1);
  const std::string wrong_sha1(40, '0');
  // Upper case on purpose: the message repeats the expected digest as the caller wrote it, while
  // the computed one is in lower case.
  const std::string wrong_sha256 = upper(std::string(64, 'a'));
  const std::string target_text = (dir_ / "sub/file.bin").string();
  const struct {
    std::optional<Digest> expected;
    std::optional<std::uint64_t> size;
    std::string text;
  } cases[] = {
      {Digest{DigestAlgorithm::Sha1, wrong_sha1}, std::nullopt,
       "SHA1 mismatch for " + target_text + ": expected " + wrong_sha1 + ", got " + sha1},
      {Digest{DigestAlgorithm::Sha256, wrong_sha256}, std::nullopt,
       "SHA256 mismatch for " + target_text + ": expected " + wrong_sha256 + ", got " +
           body_digest(DigestAlgorithm::Sha256)},
      {std::nullopt, 69999, "size mismatch for " + target_text + ": expected 69999 bytes, got 70000"},
      // The size is told first: it needs no digest.
      {Digest{DigestAlgorithm::Sha1, sha1}, 70001,
       "size mismatch for " + target_text + ": expected 70001 bytes, got 70000"},
      {Digest{DigestAlgorithm::Sha1, sha1 + "0"}, kBody.size(),
       "SHA1 mismatch for " + target_text + ": expected " + sha1 + "0, got " + sha1},
  };
  std::filesystem::create_directories(dir_ / "sub");
  // Runs on over all cases, as the server counts requests for the whole test.
  int requests = 0;
  for (const auto& c : cases) {
    // Old content that has to be found unchanged after the mismatch.
    std::ofstream(dir_ / "sub/file.bin", std::ios::binary | std::ios::trunc) << "previous";
    Downloader d = downloader();
    DownloadRequest s = request();
    s.expected = c.expected;
    s.size = c.size;
    const auto r = download(d, s);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.text);
    EXPECT_EQ(read_file(s.target).value(), "previous");
    EXPECT_FALSE(std::filesystem::exists(partial_download_path(s.target)));
    // Exactly one more request per case: a mismatch is final, whereas a 404 is tried again.
    EXPECT_EQ(server_.count("/file"), ++requests);
  }
  // No pause in any case, the second sign that nothing was retried.
  EXPECT_TRUE(pauses_.empty());
}

TEST_F(CheckedDownload, CallersWordTheMismatch) {
  Downloader d = downloader();
  DownloadRequest s = request();
  s.expected = Digest{DigestAlgorithm::Sha256, "ABC"};
  // The callback supplies the entire error text, so the target path of the usual wording is gone.
  // It receives the expected digest as written, here "ABC".
  s.mismatch_text = [](const DownloadMismatch& m) {
    return "SHA256 mismatch: expected " + m.expected + ", got " + m.actual;
  };
  const auto r = download(d, s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "SHA256 mismatch: expected ABC, got " + body_digest(DigestAlgorithm::Sha256));
}

// A refused reply in between does not spoil the downloader for the next file.
TEST_F(CheckedDownload, FailuresInBetweenKeepTheDownloaderUsable) {
  server_.route("/missing", FakeReply::text(404, "no"));
  // One downloader serves all four requests, of which the second and third fail.
  Downloader d = downloader();
  ASSERT_TRUE(download(d, {.url = server_.url("/file"), .target = dir_ / "1"}).ok());
  const auto missing = download(d, {.url = server_.url("/missing"), .target = dir_ / "2"});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "HTTP 404 Not Found (" + server_.url("/missing") + ")");
  // The body is 70000 bytes, so a size of 1 fails the check after a good reply, a different kind
  // of failure from the 404.
  ASSERT_FALSE(download(d, {.url = server_.url("/file"), .target = dir_ / "3", .size = 1}).ok());
  ASSERT_TRUE(download(d, {.url = server_.url("/file"), .target = dir_ / "4"}).ok());
  EXPECT_EQ(read_file(dir_ / "4").value(), kBody);
  // Both pauses belong to the 404, with the second twice as long as the first. The size mismatch
  // adds none.
  EXPECT_EQ(pauses_, (std::vector<long long>{400, 800}));
}

// The arguments of one progress call, kept so that the whole sequence can be checked afterwards.
struct Call {
  std::uint64_t written;
  std::optional<std::uint64_t> total;
};

TEST_F(CheckedDownload, ProgressCallbackGetsTheBytesSoFarAndTheLength) {
  FakeReply chunked = FakeReply::text(200, kBody);
  // A chunked reply announces no length, so the callback gets no total although the body is the
  // same.
  chunked.framing = Framing::Chunked;
  server_.route("/chunked", chunked);
  server_.route("/empty", FakeReply::text(200, ""));
  server_.route("/missing", FakeReply::text(404, ""));
  Downloader d = downloader();

  const struct {
    std::string path;
    std::optional<std::uint64_t> total;
    std::uint64_t last;
  } cases[] = {
      {"/file", kBody.size(), kBody.size()},
      {"/chunked", std::nullopt, kBody.size()},
      {"/empty", std::nullopt, 0},  // a length of 0 counts as none
  };
  for (const auto& c : cases) {
    std::vector<Call> calls;
    const auto r = download(d, {.url = server_.url(c.path), .target = dir_ / "f"},
                            [&](std::uint64_t written, std::optional<std::uint64_t> total) {
                              calls.push_back({written, total});
                            });
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_FALSE(calls.empty()) << c.path;
    // The first call comes with 0 bytes, so a display can start before any data arrives.
    EXPECT_EQ(calls.front().written, 0U) << c.path;
    EXPECT_EQ(calls.back().written, c.last) << c.path;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].total, c.total) << c.path;
      if (i > 0) {
        // Strictly rising, so no count is reported twice. For /empty, where the first and the last
        // value are both 0, this allows just one call.
        EXPECT_GT(calls[i].written, calls[i - 1].written) << c.path;
      }
    }
  }

  // Several files reported as one count.
  std::uint64_t done = 0;
  // Each call gives the count for its own file, starting again at 0. The last value is therefore
  // added to done once the file is finished: 3 * 70000 = 210000.
  std::uint64_t current = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(download(d, {.url = server_.url("/file"), .target = dir_ / "f"},
                         [&](std::uint64_t written, std::optional<std::uint64_t>) { current = written; })
                    .ok());
    done += current;
  }
  EXPECT_EQ(done, 3 * kBody.size());

  bool called = false;
  EXPECT_FALSE(download(d, {.url = server_.url("/missing"), .target = dir_ / "m"},
                        [&](std::uint64_t, std::optional<std::uint64_t>) { called = true; })
                   .ok());
  // A refused reply reports nothing, not even the initial 0, because progress is about a body
  // being stored.
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace zl
