// Outside services failing at each request of an install: an error status, a connection dropped in
// the middle of a body, a reply that stops coming. The install is called directly so that the
// downloads' pauses and time-outs can be shortened; each failure stops it with the request's text
// before anything of the next step is asked for.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "install/install_base.h"
#include "install_fixture.h"
#include "support/fake_settings.h"
#include "support/headless_app.h"

namespace zl {
namespace {

namespace fs = std::filesystem;
using test::FakePause;
using test::FakeReply;
using test::InstallHome;
using test::InstallServices;
using test::ModFile;

// Long enough for a fault to strike in the middle of each.
const ModFile kLongCore{"/moddata/orvikcore-1.0.jar", std::string(100000, 'c')};
const ModFile kLongAuth{"/moddata/zelto-auth.jar", std::string(100000, 'a')};
const ModFile kLongFabricApi{"/moddata/fabric-api.jar", std::string(100000, 'f')};

// Every request of a full install, in order: where the fault is served, the address a download's
// text names, and a request of the next step that must never be made.
struct Step {
  const char* what;
  std::string path;
  std::string named;  // the address in a download's failure text; empty for the metadata lists
  std::string next;
};

std::vector<Step> steps() {
  return {
      {"runtime", test::kReleaseAssetPath, test::kRuntimePath, test::kReleasePath + ".sha256.txt"},
      {"runtime checksum", test::kReleasePath + ".sha256.txt", test::kReleasePath + ".sha256.txt",
       test::kLoaderListPath},
      {"loader list", test::kLoaderListPath, "", test::kInstallerListPath},
      {"installer list", test::kInstallerListPath, "", test::kInstallerPath},
      {"installer", test::kInstallerPath, test::kInstallerPath, test::kInstallerPath + ".sha1"},
      {"installer checksum", test::kInstallerPath + ".sha1", test::kInstallerPath + ".sha1", kLongCore.path},
      {"core jar", kLongCore.path, kLongCore.path, kLongAuth.path},
      {"auth jar", kLongAuth.path, kLongAuth.path, kLongFabricApi.path},
      {"Fabric API jar", kLongFabricApi.path, kLongFabricApi.path, "/never"},
  };
}

struct Fault {
  FakeReply reply;
  // The text of a download that fails so, given the address it names.
  std::function<std::string(const std::string& address)> download_text;
  // How the text of a metadata list that fails so begins; empty: the lists are not tried.
  std::string list_text_start;
  // No partial file is left anywhere in the home.
  bool partial_removed = false;
};

PackManifest pack_manifest(const InstallServices& s) {
  PackManifest m;
  m.version = "1.0";
  m.jarUrl = s.url(kLongCore.path);
  m.authJarUrl = s.url(kLongAuth.path);
  m.fabricJarUrl = s.url(kLongFabricApi.path);
  return m;
}

DownloadTuning quick_tuning() {
  DownloadTuning t;
  t.pause = [](std::chrono::milliseconds) {};
  t.connect_timeout = std::chrono::seconds(5);
  // Long enough for a loopback reply on a busy machine, short enough to wait for in a test.
  t.request_timeout = std::chrono::seconds(2);
  return t;
}

// Each step's fault must end the install within this, on a busy machine too; a fault that holds it
// longer (a body without end) is cut off and fails the step.
constexpr auto kStepDeadline = std::chrono::seconds(20);

bool has_partial_file(const fs::path& dir) {
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().extension() == ".part") return true;
  }
  return false;
}

void run_faults(const Fault& fault, const DownloadTuning& tuning = quick_tuning()) {
  for (const Step& step : steps()) {
    if (step.named.empty() && fault.list_text_start.empty()) continue;
    SCOPED_TRACE(step.what);
    InstallHome home;
    InstallServices s;
    for (const auto& f : {kLongCore, kLongAuth, kLongFabricApi}) s.serve(f);
    s.server.route(step.path, fault.reply);
    const PackManifest manifest = pack_manifest(s);
    test::HeadlessApp app(test::fake_settings(s.server));
    const auto r = test::within_deadline(s.server, kStepDeadline, [&] {
      return install_base_blocking(app, home.layout(), system_temp_dir(), manifest, false, tuning);
    });
    ASSERT_TRUE(r.has_value()) << "still installing after " << kStepDeadline.count() << " s";
    ASSERT_FALSE(r->ok());
    if (step.named.empty()) {
      EXPECT_EQ(r->error().rfind(fault.list_text_start, 0), 0U) << r->error();
    } else {
      EXPECT_EQ(r->error(), fault.download_text(s.url(step.named)));
    }
    EXPECT_EQ(s.server.count(step.next), 0);
    EXPECT_FALSE(fs::exists(home.install_dir() / "installed.json"));
    if (fault.partial_removed) {
      EXPECT_FALSE(has_partial_file(home.path()));
    }
  }
}

// Long enough to be cut in the middle, checksum files included.
std::string long_body() { return std::string(100000, 'x'); }
// Where a long body breaks off or stalls: inside the 4 KiB that a checksum file may hold, so that
// its download is still going when the fault strikes.
constexpr std::size_t kFaultAt = 2000;

TEST(InstallFaults, ErrorStatusAtEachRequest) {
  run_faults({FakeReply::text(503, "busy"),
              [](const std::string& address) { return "HTTP 503 Service Unavailable (" + address + ")"; },
              "HTTP 503 Service Unavailable"});
}

TEST(InstallFaults, ConnectionDroppedInsideEachBody) {
  FakeReply cut = FakeReply::text(200, long_body());
  cut.drop_at = kFaultAt;
  run_faults({cut,
              [](const std::string&) {
                return std::string("error reading response body: transfer closed with 98000 bytes remaining to read");
              },
              "error decoding response body"});
}

// A body that stops coming: a download gives up after one read time-out (a body is never asked for
// again). The metadata lists keep their own 10 seconds: see below.
TEST(InstallFaults, BodyThatStopsComingAtEachDownload) {
  FakeReply stalled = FakeReply::text(200, long_body());
  stalled.pauses = {FakePause{kFaultAt, std::chrono::seconds(30)}};
  run_faults({stalled,
              [](const std::string&) { return std::string("error reading response body: operation timed out"); }, ""});
}

// A body that never ends: each download of unknown size stops at the ceiling, each checksum file
// at its 4 KiB, and the partial file goes.
TEST(InstallFaults, EndlessBodyAtEachDownload) {
  FakeReply endless = FakeReply::text(200, "", "application/octet-stream");
  endless.zeros = test::kEndless;
  endless.framing = test::Framing::Chunked;
  DownloadTuning tuning = quick_tuning();
  tuning.max_bytes = std::uint64_t{1} << 20;
  Fault fault{endless,
              [](const std::string& address) {
                if (address.ends_with(".sha1") || address.ends_with(".sha256.txt")) {
                  return "invalid checksum file: " + address;
                }
                return std::string("error reading response body: body exceeds the limit of 1048576 bytes");
              },
              ""};
  fault.partial_removed = true;
  run_faults(fault, tuning);
}

// A body that trickles in, 600 bytes announced and one sent every 20 ms: each download fails after
// one time-out although no single wait comes near it.
TEST(InstallFaults, TrickleAtEachDownload) {
  FakeReply trickle = FakeReply::text(200, std::string(600, 't'), "application/octet-stream");
  for (std::size_t at = 1; at < 600; ++at) trickle.pauses.push_back(FakePause{at, std::chrono::milliseconds(20)});
  run_faults({trickle,
              [](const std::string&) { return std::string("error reading response body: operation timed out"); }, ""});
}

// The metadata service's lists are fetched with a fixed 10-second time-out.
TEST(InstallFaults, LoaderListThatNeverAnswers) {
  InstallHome home;
  InstallServices s;
  FakeReply stalled = FakeReply::json(200, test::loader_list());
  stalled.stall_before_head = std::chrono::seconds(60);
  s.server.route(test::kLoaderListPath, stalled);
  test::HeadlessApp app(test::fake_settings(s.server));
  const auto started = std::chrono::steady_clock::now();
  const auto r = install_base_blocking(app, home.layout(), system_temp_dir(), pack_manifest(s), false, quick_tuning());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "error sending request for url (" + s.url(test::kLoaderListPath) + "): operation timed out");
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(s.server.count(test::kInstallerListPath), 0);
}

}  // namespace
}  // namespace zl
