// The program's downloads: the candidate list, retries over candidates, storing and progress.
#include "app/downloads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "core/json/json.h"
#include "support/fake_settings.h"
#include "support/headless_app.h"

namespace zl {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;
using test::FakeServer;
using test::Framing;

// A file that cannot be opened reads as an empty string too, so comparing with an empty string
// does not by itself prove that the file exists.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held before; the folder must already exist.
void write_all(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Makes repeatable bytes whose order can be checked. The i / 7 term stops the sequence from
// repeating every 256 bytes: byte 0 is 0, while byte 256 is 256 * 131 + 36, whose low eight bits
// are 36. A shifted or lost block therefore shows.
std::string pattern(std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return out;
}

// Records the pauses between attempts instead of sleeping them.
struct PauseLog {
  std::vector<long long> ms;
  // The lambda keeps a pointer to this log, so the log must outlive the tuning. Pauses pile up
  // over several downloads until a test clears the list.
  DownloadTuning tuning() {
    DownloadTuning t;
    t.pause = [this](std::chrono::milliseconds d) { ms.push_back(d.count()); };
    return t;
  }
};

// Three different hosts, so that a swap between them is visible in the candidates.
Settings community() {
  Settings s;
  s.communityDomain = "zelto.example";
  s.communityWwwHost = "www.zelto.example";
  s.modDataHost = "moddata.zelto.example";
  return s;
}

// The first candidate is the address exactly as given. For a "zeltocore-" file the "orvikcore-"
// name comes next on the same host, and the host swap then applies to that new name: the old name
// is not tried on the other host. Without such a file name only the host is swapped.
TEST(DownloadCandidates, Table) {
  struct Case {
    std::string address;
    std::vector<std::string> candidates;
  };
  // The www host and the bare domain swap to the mod data host, and that one swaps to the bare
  // domain. The path has to start with /moddata/ for a swap, so /files/moddata/ keeps its host
  // although both names in it are replaced. Hosts match in any letter case. A swapped address
  // keeps the query and port 8080 but loses the default port 443 and the fragment.
  const Case cases[] = {
      {"https://www.zelto.example/moddata/pack.zip",
       {"https://www.zelto.example/moddata/pack.zip", "https://moddata.zelto.example/moddata/pack.zip"}},
      {"https://zelto.example/moddata/pack.zip",
       {"https://zelto.example/moddata/pack.zip", "https://moddata.zelto.example/moddata/pack.zip"}},
      {"https://moddata.zelto.example/moddata/zeltocore-1.2.jar",
       {"https://moddata.zelto.example/moddata/zeltocore-1.2.jar",
        "https://moddata.zelto.example/moddata/orvikcore-1.2.jar", "https://zelto.example/moddata/orvikcore-1.2.jar"}},
      {"https://cdn.other.example/moddata/zeltocore-1.2.jar",
       {"https://cdn.other.example/moddata/zeltocore-1.2.jar", "https://cdn.other.example/moddata/orvikcore-1.2.jar"}},
      {"https://www.zelto.example/files/moddata/zeltocore-a/moddata/zeltocore-b.jar",
       {"https://www.zelto.example/files/moddata/zeltocore-a/moddata/zeltocore-b.jar",
        "https://www.zelto.example/files/moddata/orvikcore-a/moddata/orvikcore-b.jar"}},
      {"https://zelto.example/other/pack.zip", {"https://zelto.example/other/pack.zip"}},
      {"https://zelto.example/moddata", {"https://zelto.example/moddata"}},
      {"https://WWW.Zelto.EXAMPLE/moddata/a.zip",
       {"https://WWW.Zelto.EXAMPLE/moddata/a.zip", "https://moddata.zelto.example/moddata/a.zip"}},
      {"HTTPS://moddata.zelto.example:443/moddata/a.zip?v=1#top",
       {"HTTPS://moddata.zelto.example:443/moddata/a.zip?v=1#top", "https://zelto.example/moddata/a.zip?v=1#top"}},
      {"http://moddata.zelto.example:8080/moddata/a.zip",
       {"http://moddata.zelto.example:8080/moddata/a.zip", "http://zelto.example:8080/moddata/a.zip"}},
      {"not a url", {"not a url"}},
      {"", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(download_candidates(c.address, community()), c.candidates) << c.address;
}

TEST(DownloadCandidates, AdjacentDuplicatesAreMerged) {
  Settings same = community();
  same.modDataHost = same.communityDomain;  // a swap onto the same host changes nothing
  EXPECT_EQ(download_candidates("https://zelto.example/moddata/a.zip", same),
            std::vector<std::string>{"https://zelto.example/moddata/a.zip"});
  // The new name is a real second candidate, but the host swap after it yields the same address
  // again and is merged away.
  EXPECT_EQ(download_candidates("https://zelto.example/moddata/zeltocore-1.jar", same),
            (std::vector<std::string>{"https://zelto.example/moddata/zeltocore-1.jar",
                                      "https://zelto.example/moddata/orvikcore-1.jar"}));
}

// GoogleTest builds a new fixture object for each test, so request counts, files and recorded
// pauses start empty every time.
class Download : public ::testing::Test {
 protected:
  Settings settings() const { return test::fake_settings(server_); }
  // Addresses the fake server under one of its host names, which lets a test route and count
  // requests by host.
  std::string modded(const std::string& host, const std::string& path) const { return server_.url_on(host, path); }

  FakeServer server_;
  test::ScratchDir dir_;
  PauseLog pauses_;
};

TEST_F(Download, StoresTheBodyIntoANewFolder) {
  const std::string body = pattern(300000);
  server_.route("/big.bin", FakeReply::text(200, body, "application/octet-stream"));
  // Neither a nor b exists yet, so the download has to create both folders.
  const auto target = dir_ / "a/b/big.bin";
  const auto r = download_to_file(settings(), server_.url("/big.bin"), target, pauses_.tuning());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_all(target), body);
  // The body is written beside the target first; after a success that file must be gone.
  EXPECT_FALSE(std::filesystem::exists(partial_download_path(target)));
  EXPECT_TRUE(pauses_.ms.empty());
  EXPECT_EQ(server_.count("/big.bin"), 1);
}

TEST_F(Download, EveryFramingAndAnEmptyBody) {
  const std::string body = pattern(40000);
  // The end of the body is marked by a length, by the last chunk or by closing the connection. All
  // three have to give the same file.
  for (const Framing framing : {Framing::Length, Framing::Chunked, Framing::Close}) {
    FakeReply reply = FakeReply::text(200, body);
    reply.framing = framing;
    server_.route("/f", reply);
    const auto target = dir_ / "f.bin";
    ASSERT_TRUE(download_to_file(settings(), server_.url("/f"), target, pauses_.tuning()).ok());
    EXPECT_EQ(read_all(target), body);
  }
  server_.route("/empty", FakeReply::text(200, ""));
  // The old content shows that an empty body replaces the file rather than being taken for nothing
  // to store.
  write_all(dir_ / "empty.bin", "old");
  ASSERT_TRUE(download_to_file(settings(), server_.url("/empty"), dir_ / "empty.bin", pauses_.tuning()).ok());
  EXPECT_EQ(read_all(dir_ / "empty.bin"), "");
}

TEST_F(Download, FailingHostFallsBackToTheModDataHost) {
  // Routed without a host, so the www host and the mod data host both answer 404.
  server_.route("/moddata/pack.zip", FakeReply::text(404, "not here"));
  const std::string address = modded(test::kFakeWwwHost, "/moddata/pack.zip");
  const std::string fallback = modded(test::kFakeModDataHost, "/moddata/pack.zip");
  const auto target = dir_ / "out/pack.zip";
  const auto r = download_to_file(settings(), address, target, pauses_.tuning());
  ASSERT_FALSE(r.ok());
  // The text names the last candidate tried, not the address the caller gave.
  EXPECT_EQ(r.error(), "HTTP 404 Not Found (" + fallback + ")");
  EXPECT_EQ(server_.count(test::kFakeWwwHost, "/moddata/pack.zip"), 3);
  EXPECT_EQ(server_.count(test::kFakeModDataHost, "/moddata/pack.zip"), 3);
  // Three attempts per candidate have two pauses between them, 400 ms and then 800 ms. The count
  // starts again for the second candidate, and there is no pause when moving on to it.
  EXPECT_EQ(pauses_.ms, (std::vector<long long>{400, 800, 400, 800}));
  // The folder is made only once a candidate has answered well, so a failed search leaves nothing
  // behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
}

TEST_F(Download, FallbackHostServesTheFile) {
  // The route for one host wins over the general route for the same path below, so the new name
  // fails on the mod data host and succeeds on the bare domain.
  server_.route(test::kFakeDomain, "/moddata/orvikcore-1.jar", {FakeReply::text(200, "core")});
  server_.route("/moddata/zeltocore-1.jar", FakeReply::text(503, ""));
  server_.route("/moddata/orvikcore-1.jar", FakeReply::text(503, ""));
  const auto target = dir_ / "core.jar";
  const auto r = download_to_file(settings(), modded(test::kFakeModDataHost, "/moddata/zeltocore-1.jar"), target,
                                  pauses_.tuning());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_all(target), "core");
  // The three counts follow the candidates in order: old name on the mod data host, new name on
  // the same host, new name on the bare domain. The last one needs a single attempt, so only the
  // first two add pauses.
  EXPECT_EQ(server_.count("/moddata/zeltocore-1.jar"), 3);
  EXPECT_EQ(server_.count(test::kFakeModDataHost, "/moddata/orvikcore-1.jar"), 3);
  EXPECT_EQ(server_.count(test::kFakeDomain, "/moddata/orvikcore-1.jar"), 1);
  EXPECT_EQ(pauses_.ms, (std::vector<long long>{400, 800, 400, 800}));
}

TEST_F(Download, SecondAttemptSucceedsAfterOnePause) {
  server_.route("/flaky", std::vector<FakeReply>{FakeReply::text(503, "busy"), FakeReply::text(200, "data")});
  const auto r = download_to_file(settings(), server_.url("/flaky"), dir_ / "flaky", pauses_.tuning());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_all(dir_ / "flaky"), "data");
  // Two attempts have one pause between them; a success adds none after it.
  EXPECT_EQ(pauses_.ms, std::vector<long long>{400});
}

// The one check of the real pauses.
TEST_F(Download, RealPauseBeforeTheSecondAttempt) {
  server_.route("/flaky", std::vector<FakeReply>{FakeReply::text(500, ""), FakeReply::text(200, "data")});
  const auto start = std::chrono::steady_clock::now();
  // No tuning is passed, so the built-in pause really sleeps.
  ASSERT_TRUE(download_to_file(settings(), server_.url("/flaky"), dir_ / "flaky").ok());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
}

TEST_F(Download, SearchFailuresNameTheLastCandidate) {
  server_.route("/odd", FakeReply::text(599, ""));
  // Redirects to itself, so the request can end only at the limit on redirects.
  server_.route("/loop", FakeReply::redirect("/loop"));
  FakeReply slow = FakeReply::text(200, "late");
  // Ten times the 200 ms time-out that the table gives to this address.
  slow.stall_before_head = 2000ms;
  server_.route("/slow", slow);
  DownloadTuning tuning = pauses_.tuning();

  // Only the stalled head is to run into the time-out; following the redirects on a busy machine
  // must not.
  struct Case {
    std::string address;
    std::chrono::milliseconds timeout;
    std::string text;
  };
  const Case cases[] = {
      {server_.url("/odd"), 30s, "HTTP 599 <unknown status code> (" + server_.url("/odd") + ")"},
      {server_.url("/loop"), 30s,
       "error sending request for url (" + server_.url("/loop") + "): too many redirects (" + server_.url("/loop") +
           ")"},
      {server_.url("/slow"), 200ms,
       "error sending request for url (" + server_.url("/slow") + "): operation timed out (" + server_.url("/slow") +
           ")"},
  };
  for (const auto& c : cases) {
    // The log belongs to the fixture and would otherwise still hold the pauses of the case before.
    pauses_.ms.clear();
    tuning.request_timeout = c.timeout;
    const auto r = download_to_file(settings(), c.address, dir_ / "x", tuning);
    ASSERT_FALSE(r.ok());
    // The address stands twice where sending failed: once in the request's own text and once in
    // the suffix that names the candidate. A bad status has the suffix alone.
    EXPECT_EQ(r.error(), c.text);
    EXPECT_EQ(pauses_.ms, (std::vector<long long>{400, 800}));
  }
  EXPECT_EQ(server_.count("/odd"), 3);
  EXPECT_EQ(server_.count("/slow"), 3);
  // No attempt reached a body, so neither the target nor the partial file may appear.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x.part"));
}

TEST_F(Download, UnparsableAddressIsTriedThreeTimesUnchanged) {
  const auto r = download_to_file(settings(), "not a url", dir_ / "x", pauses_.tuning());
  ASSERT_FALSE(r.ok());
  const std::string prefix = "error sending request for url (not a url): ";
  // Only the two ends of the text are compared, which leaves the wording of the parser's reason
  // open. The suffix is 12 characters long: a space, two brackets and the 9 characters of the
  // address.
  EXPECT_EQ(r.error().rfind(prefix, 0), 0U) << r.error();
  EXPECT_EQ(r.error().substr(r.error().size() - 12), " (not a url)");
  EXPECT_EQ(pauses_.ms, (std::vector<long long>{400, 800}));
}

TEST_F(Download, BrokenBodyKeepsThePartialFileAndTheTarget) {
  FakeReply cut = FakeReply::text(200, pattern(20000));
  // The reply announces 20000 bytes and the connection drops after 6000.
  cut.drop_at = 6000;
  server_.route("/cut", cut);
  const auto target = dir_ / "kept.bin";
  write_all(target, "previous");
  const auto r = download_to_file(settings(), server_.url("/cut"), target, pauses_.tuning());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("error reading response body: ", 0), 0U) << r.error();
  EXPECT_EQ(read_all(target), "previous");
  // The bytes received so far stay in the partial file, while the target keeps its old content
  // because it is replaced only after a complete body.
  EXPECT_EQ(read_all(partial_download_path(target)), pattern(20000).substr(0, 6000));
  // Retries cover the search for a working address. Once a body has begun, a failure is final: one
  // request and no pauses.
  EXPECT_EQ(server_.count("/cut"), 1);
  EXPECT_TRUE(pauses_.ms.empty());

  // A later call starts the partial file afresh.
  server_.route("/cut", FakeReply::text(200, "whole"));
  ASSERT_TRUE(download_to_file(settings(), server_.url("/cut"), target, pauses_.tuning()).ok());
  EXPECT_EQ(read_all(target), "whole");
}

TEST_F(Download, EachBodyReadHasItsOwnTimeout) {
  // Each piece is the least a time-out must bring.
  const std::string paced = pattern(5 * kMinStreamedBytes);
  FakeReply trickle = FakeReply::text(200, paced);
  // Four pauses of 200 ms add up to 800 ms, more than the 500 ms time-out set below. The download
  // succeeds only if the time-out starts again as data arrives instead of covering the whole body.
  for (std::size_t i = 1; i <= 4; ++i) trickle.pauses.push_back({i * kMinStreamedBytes, 200ms});
  server_.route("/trickle", trickle);
  FakeReply stuck = FakeReply::text(200, "abcdef");
  // Two bytes arrive and then nothing for 3 seconds, which is well past the time-out; those two
  // bytes stay in the partial file.
  stuck.pauses = {{2, 3000ms}};
  server_.route("/stuck", stuck);
  DownloadTuning tuning = pauses_.tuning();
  tuning.request_timeout = 500ms;

  ASSERT_TRUE(download_to_file(settings(), server_.url("/trickle"), dir_ / "t", tuning).ok());
  EXPECT_EQ(read_all(dir_ / "t"), paced);

  const auto r = download_to_file(settings(), server_.url("/stuck"), dir_ / "s", tuning);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "error reading response body: operation timed out");
  EXPECT_EQ(read_all(dir_ / "s.part"), "ab");
  EXPECT_EQ(server_.count("/stuck"), 1);
}

TEST_F(Download, StoringFailuresGiveTheIoText) {
  server_.route("/f", FakeReply::text(200, "data"));
  // A plain file stands where the target path needs a folder, so creating the folder fails with
  // error 20.
  write_all(dir_ / "file", "x");
  const auto no_dir = download_to_file(settings(), server_.url("/f"), dir_ / "file/sub/t", pauses_.tuning());
  ASSERT_FALSE(no_dir.ok());
  EXPECT_EQ(no_dir.error(), "Not a directory (os error 20)");

  // A folder with something in it cannot be replaced by a file: the rename fails, the partial file
  // goes and the folder stays as it was.
  std::filesystem::create_directories(dir_ / "occupied/inner");
  write_all(dir_ / "occupied/inner/file", "mine");
  const auto onto_dir = download_to_file(settings(), server_.url("/f"), dir_ / "occupied", pauses_.tuning());
  ASSERT_FALSE(onto_dir.ok());
  EXPECT_EQ(onto_dir.error(), "Is a directory (os error 21)");
  // symlink_status does not follow links, so even a dangling link with this name would count as
  // left behind.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir_ / "occupied.part")));
  EXPECT_EQ(read_all(dir_ / "occupied/inner/file"), "mine");
  // Both downloads received a good reply before storing failed, and neither was asked for again.
  EXPECT_EQ(server_.count("/f"), 2);
}

TEST_F(Download, SameTargetDownloadsTakeTurns) {
  const std::string first = pattern(50000);
  const std::string second(50000, 'b');
  FakeReply a = FakeReply::text(200, first);
  a.pauses = {{25000, 300ms}};
  FakeReply b = FakeReply::text(200, second);
  b.pauses = {{25000, 300ms}};
  // Replies go out in the order of the requests, so whichever thread comes first gets the first
  // body. The test does not depend on which one that is.
  server_.route("/same", std::vector<FakeReply>{a, b});
  const auto target = dir_ / "same.bin";
  // One slot for each thread, so the results need no lock; they are read only after both joins.
  std::vector<Result<void>> results(2, Result<void>{});
  std::thread t1([&] { results[0] = download_to_file(settings(), server_.url("/same"), target, pauses_.tuning()); });
  std::thread t2([&] { results[1] = download_to_file(settings(), server_.url("/same"), target, pauses_.tuning()); });
  t1.join();
  t2.join();
  ASSERT_TRUE(results[0].ok()) << results[0].error();
  ASSERT_TRUE(results[1].ok()) << results[1].error();
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2U);
  // The second request waits until the first download has stored its whole body.
  EXPECT_GE(requests[1].at - requests[0].at, 300ms);
  // The later download replaces the file as a whole. Had the two shared the partial file, bytes of
  // both bodies could be mixed here.
  EXPECT_EQ(read_all(target), second);
}

// One decoded progress event; an empty progress stands for a JSON null.
struct Event {
  std::string stage;
  std::optional<float> progress;
  std::string message;
};

// Decodes the recorded events in the order they were sent and also checks that each has the
// expected name, so a test using it fails if another kind of event slips in.
std::vector<Event> install_events(const test::HeadlessApp& app) {
  std::vector<Event> out;
  for (const auto& e : app.events()) {
    EXPECT_EQ(e.name, "install-progress");
    const Json j = parse_json(e.payload).value();
    out.push_back({j["stage"].get<std::string>(),
                   j["progress"].is_null() ? std::nullopt : std::optional<float>(j["progress"].get<float>()),
                   j["message"].get<std::string>()});
  }
  return out;
}

TEST_F(Download, ProgressFollowsTheBytesWritten) {
  FakeReply paced = FakeReply::text(200, pattern(1000));
  // Both pauses are longer than the 200 ms throttle, so each of the two pieces brings an event of
  // its own.
  paced.pauses = {{0, 400ms}, {250, 400ms}};
  server_.route("/paced", paced);
  test::HeadlessApp app(settings());
  const auto r = download_to_file_with_progress(app, server_.url("/paced"), dir_ / "p", 10.0F, 50.0F, "pack",
                                                "Descargando", pauses_.tuning());
  ASSERT_TRUE(r.ok()) << r.error();
  const auto events = install_events(app);
  ASSERT_EQ(events.size(), 4U);
  // The range runs from 10 to 50. After 250 of 1000 bytes the value is 10 + 0.25 * 40 = 20, and
  // after the last byte it is 50. The closing event then repeats 50.
  const float expected[] = {10.0F, 20.0F, 50.0F, 50.0F};
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].stage, "pack");
    EXPECT_EQ(events[i].message, "Descargando");
    EXPECT_EQ(events[i].progress, expected[i]) << i;
  }
  // Pins the raw text as well: the order of the keys, and a whole number written as 20.0.
  EXPECT_EQ(app.events()[1].payload, "{\"stage\":\"pack\",\"progress\":20.0,\"message\":\"Descargando\"}");
}

// The throttle starts its 200 ms afresh at every event: pieces 20 ms apart for about a second
// give at most one event per 200 ms between the first and the last, not one per piece.
TEST_F(Download, ProgressEventsComeAtMostEvery200Ms) {
  FakeReply paced = FakeReply::text(200, pattern(5000));
  // Puts 49 pauses between 50 pieces, about 980 ms in all.
  for (std::size_t at = 100; at < 5000; at += 100) paced.pauses.push_back({at, 20ms});
  server_.route("/paced", paced);
  test::HeadlessApp app(settings());
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(
      download_to_file_with_progress(app, server_.url("/paced"), dir_ / "p", 0.0F, 100.0F, "s", "m", pauses_.tuning())
          .ok());
  const auto elapsed = std::chrono::steady_clock::now() - started;
  const auto events = install_events(app);
  // Without at least one event between the first and the last, the upper bound below would hold
  // trivially.
  ASSERT_GE(events.size(), 3U);
  // The opening and closing events are left out, since the throttle does not hold them back.
  const auto between = static_cast<long long>(events.size() - 2);
  // The division gives whole periods: 1050 ms allows 5 events. Using the measured time keeps the
  // bound right on a slow machine, where more periods pass.
  EXPECT_LE(between, elapsed / 200ms) << "in " << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()
                                      << " ms";
}

TEST_F(Download, ProgressWithoutLengthIsNull) {
  FakeReply paced = FakeReply::text(200, pattern(3000));
  // A chunked reply announces no length, so no share of the range can be worked out while it runs.
  // The first and last events still carry the two ends of the range.
  paced.framing = Framing::Chunked;
  paced.pauses = {{0, 350ms}, {1000, 350ms}, {2000, 350ms}};
  server_.route("/paced", paced);
  test::HeadlessApp app(settings());
  ASSERT_TRUE(
      download_to_file_with_progress(app, server_.url("/paced"), dir_ / "p", 0.0F, 100.0F, "s", "m", pauses_.tuning())
          .ok());
  const auto events = install_events(app);
  // Makes sure that the loop below has at least one event in the middle to look at.
  ASSERT_GE(events.size(), 3U);
  EXPECT_EQ(events.front().progress, 0.0F);
  EXPECT_EQ(events.back().progress, 100.0F);
  for (std::size_t i = 1; i + 1 < events.size(); ++i) EXPECT_EQ(events[i].progress, std::nullopt) << i;
}

TEST_F(Download, ProgressOfEmptyBodiesAndFailures) {
  server_.route("/empty", FakeReply::text(200, ""));
  server_.route("/missing", FakeReply::text(404, ""));
  test::HeadlessApp app(settings());
  ASSERT_TRUE(
      download_to_file_with_progress(app, server_.url("/empty"), dir_ / "e", 5.0F, 7.5F, "s", "m", pauses_.tuning())
          .ok());
  const auto events = install_events(app);
  // With no bytes to report, only the opening and closing events remain, at the two ends of the
  // range.
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0].progress, 5.0F);
  EXPECT_EQ(events[1].progress, 7.5F);
  EXPECT_EQ(read_all(dir_ / "e"), "");

  // A second app with an empty event list. Not even the opening event may be sent when no
  // candidate answers well, so that event has to wait for a good reply.
  test::HeadlessApp quiet(settings());
  EXPECT_FALSE(
      download_to_file_with_progress(quiet, server_.url("/missing"), dir_ / "m", 0.0F, 1.0F, "s", "m", pauses_.tuning())
          .ok());
  EXPECT_TRUE(quiet.events().empty());
}

// A body that never ends stops as soon as the bytes stored pass what it can be: the size the
// caller gives (the size mismatch, whose "got" is the count stored when it stopped) or, without
// one, the ceiling. The partial file goes, the target stays, and at most one piece is ever stored
// past the limit.
TEST_F(Download, EndlessBodyStopsPastTheSizeOrTheCeiling) {
  constexpr std::uint64_t kCeiling = 65536;
  constexpr std::uint64_t kPiece = 8192;
  const auto target = dir_ / "endless.bin";
  const std::string target_text = target.string();
  // The last case gives a size of twice the ceiling. A given size replaces the ceiling instead of
  // being capped by it, so that download has to run on to 131072 bytes and then report a size
  // mismatch.
  const struct {
    const char* name;
    Framing framing;
    std::optional<std::uint64_t> size;
  } cases[] = {
      {"chunked, no size", Framing::Chunked, std::nullopt},
      {"closed, no size", Framing::Close, std::nullopt},
      {"chunked, 18 bytes", Framing::Chunked, 18},
      {"closed, 18 bytes", Framing::Close, 18},
      {"closed, past the ceiling", Framing::Close, kCeiling * 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeReply endless = FakeReply::text(200, "head", "application/octet-stream");
    endless.zeros = test::kEndless;
    endless.framing = c.framing;
    server_.route("/endless", endless);
    write_all(target, "previous");
    DownloadTuning tuning = pauses_.tuning();
    tuning.max_bytes = kCeiling;
    auto downloader = make_downloader(settings(), tuning);
    ASSERT_TRUE(downloader.ok()) << downloader.error();
    // The highest count passed to the progress callback, which tells how much was stored before
    // the download stopped.
    std::uint64_t peak = 0;
    // An endless body could hang the whole test run, so the call has 20 seconds; an empty result
    // means that it did not return in time.
    const auto r = test::within_deadline(server_, 20s, [&] {
      return download(*downloader, DownloadRequest{.url = server_.url("/endless"), .target = target, .size = c.size},
                      [&](std::uint64_t written, std::optional<std::uint64_t>) { peak = std::max(peak, written); });
    });
    ASSERT_TRUE(r.has_value()) << "still downloading after 20 s, " << peak << " bytes stored";
    ASSERT_FALSE(r->ok());
    const std::uint64_t limit = c.size.value_or(kCeiling);
    // The stop comes after the piece that crosses the limit, so the count has to lie above the
    // limit by no more than one piece.
    EXPECT_GT(peak, limit);
    EXPECT_LE(peak, limit + kPiece);
    if (c.size) {
      EXPECT_EQ(r->error(), "size mismatch for " + target_text + ": expected " + std::to_string(*c.size) +
                                " bytes, got " + std::to_string(peak));
    } else {
      EXPECT_EQ(r->error(), "error reading response body: body exceeds the limit of 65536 bytes");
    }
    EXPECT_EQ(read_all(target), "previous");
    EXPECT_FALSE(std::filesystem::exists(partial_download_path(target)));
  }
  // One request for each of the five cases: going past a limit is not tried again.
  EXPECT_EQ(server_.count("/endless"), 5);
  EXPECT_TRUE(pauses_.ms.empty());
}

// The ceiling is the most a download without a size may store: a body of exactly that many bytes
// is stored whatever its framing, one byte more is refused. Its default is 1 GiB.
TEST_F(Download, CeilingIsTheLargestBodyStored) {
  EXPECT_EQ(DownloadTuning{}.max_bytes, kMaxDownloadBytes);
  EXPECT_EQ(kMaxDownloadBytes, 1073741824U);
  constexpr std::uint64_t kCeiling = 20000;
  DownloadTuning tuning = pauses_.tuning();
  tuning.max_bytes = kCeiling;
  for (const Framing framing : {Framing::Length, Framing::Chunked, Framing::Close}) {
    for (const std::uint64_t length : {kCeiling, kCeiling + 1}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(framing)) + ", " + std::to_string(length) + " bytes");
      FakeReply reply = FakeReply::text(200, "x", "application/octet-stream");
      // The text "x" supplies the first byte, so the body is exactly length bytes long.
      reply.zeros = length - 1;
      reply.framing = framing;
      server_.route("/f", reply);
      const auto target = dir_ / "f.bin";
      // The accepted length runs first and leaves a file behind, which would make the check for a
      // missing target fail in the round after it.
      std::filesystem::remove(target);
      const auto r = download_to_file(settings(), server_.url("/f"), target, tuning);
      if (length == kCeiling) {
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(std::filesystem::file_size(target), kCeiling);
      } else {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "error reading response body: body exceeds the limit of 20000 bytes");
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_FALSE(std::filesystem::exists(partial_download_path(target)));
      }
    }
  }
}

// A body that trickles in (600 bytes announced, one every 20 ms, each wait far under the time-out)
// fails after one time-out with the time-out's text, with or without a size to check.
TEST_F(Download, TrickleFailsAfterOneTimeout) {
  FakeReply trickle = FakeReply::text(200, pattern(600), "application/octet-stream");
  // Sent in full, the body would take 599 pauses of 20 ms, about 12 seconds. Within the time-out
  // of 1 second only some 50 bytes arrive, too few to count as progress.
  for (std::size_t at = 1; at < 600; ++at) trickle.pauses.push_back({at, 20ms});
  server_.route("/trickle", trickle);
  DownloadTuning tuning = pauses_.tuning();
  tuning.request_timeout = 1000ms;
  for (const std::optional<std::uint64_t> size : {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(600)}) {
    SCOPED_TRACE(size ? "sized" : "no size");
    const auto target = dir_ / "trickle.bin";
    auto downloader = make_downloader(settings(), tuning);
    ASSERT_TRUE(downloader.ok()) << downloader.error();
    // The deadline is longer than the 12 seconds of the whole body, so a downloader that sat
    // through it would return a success and fail the check on the result.
    const auto r = test::within_deadline(server_, 20s, [&] {
      return download(*downloader, DownloadRequest{.url = server_.url("/trickle"), .target = target, .size = size});
    });
    ASSERT_TRUE(r.has_value()) << "still downloading after 20 s";
    ASSERT_FALSE(r->ok());
    EXPECT_EQ(r->error(), "error reading response body: operation timed out");
    EXPECT_FALSE(std::filesystem::exists(target));
  }
  // One request for each of the two passes, since a time-out within the body is not tried again.
  EXPECT_EQ(server_.count("/trickle"), 2);
  EXPECT_TRUE(pauses_.ms.empty());
}

TEST(DownloadHttps, UsesTheExtraCa) {
  FakeServer server(test::FakeServerOptions{true, nullptr});
  server.route("/moddata/pack.zip", FakeReply::text(200, "zip"));
  test::ScratchDir dir;
  const Settings settings = test::fake_settings(server);
  // Uses the default tuning, so the only way to succeed is a working HTTPS handshake with the fake
  // server under these settings.
  ASSERT_TRUE(download_to_file(settings, server.url_on(test::kFakeDomain, "/moddata/pack.zip"), dir / "p").ok());
  EXPECT_EQ(read_all(dir / "p"), "zip");
}

// One connection carries every download of one downloader, and none is left open for nothing.
TEST(DownloaderReuse, OneConnectionForManyDownloads) {
  for (const bool https : {false, true}) {
    // Lets the server keep a connection open for up to 100 requests, so a second connection would
    // be the downloader's doing.
    FakeServer server(test::FakeServerOptions{.https = https, .requests_per_connection = 100});
    for (int i = 0; i < 5; ++i)
      server.route("/o/" + std::to_string(i), FakeReply::text(200, std::string(3000 + i, 'x')));
    test::ScratchDir dir;
    auto made = make_downloader(test::fake_settings(server));
    ASSERT_TRUE(made.ok()) << made.error();
    for (int i = 0; i < 5; ++i) {
      // The bodies differ in length by one byte each, so a reply taken for another one on the
      // shared connection would fail the size check.
      const auto r = download(
          *made, {.url = server.url("/o/" + std::to_string(i)), .target = dir / std::to_string(i), .size = 3000 + i});
      ASSERT_TRUE(r.ok()) << r.error();
    }
    // Connections are told apart by the client's port: requests on one connection share it, and
    // connections opened separately show up under their own.
    std::set<int> connections;
    for (const auto& request : server.requests()) connections.insert(request.client_port);
    EXPECT_EQ(server.requests().size(), 5U);
    EXPECT_EQ(connections.size(), 1U) << (https ? "https" : "http");

    // Separate calls of the one-off form each open their own.
    ASSERT_TRUE(download_to_file(test::fake_settings(server), server.url("/o/0"), dir / "a").ok());
    ASSERT_TRUE(download_to_file(test::fake_settings(server), server.url("/o/1"), dir / "b").ok());
    connections.clear();
    for (const auto& request : server.requests()) connections.insert(request.client_port);
    // The server still lists the first five requests, so the set is filled again from all seven:
    // one port for the shared connection and one for each of the two separate calls.
    EXPECT_EQ(connections.size(), 3U);
  }
}

}  // namespace
}  // namespace zl
