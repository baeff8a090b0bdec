// update_launcher through zelto-invoke against an HTTPS fake mod-data server: the answers, the
// progress events, the bundle replaced on disk and every failure text, after which the old bundle
// is still in place. zelto-invoke runs from inside a test bundle folder, so the running program's
// path lies in the bundle it replaces.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "core/json/json.h"
#include "signing_kit.h"
#include "support/fake_settings.h"
#include "support/run_capture.h"
#include "support/tar_writer.h"
#include "support/temp_home.h"
#include "update/update_check.h"

namespace zl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FakeReply;
using test::FakeServer;
using test::FakeServerOptions;
using test::TarItem;
using test::TarType;

// The path on the fake server at which the manifest is asked for; the tests route their replies
// here.
constexpr const char* kManifestPath = "/moddata/launcher-manifest.json";
// Sent with the event at 20 and again with the event of each chunk.
constexpr const char* kDownloading = "Descargando update del launcher";
// The one text for an archive that unpacks but does not have the layout of a bundle.
constexpr const char* kInvalidFormat = "invalid updater binary format";
// Stands in for the new program. expect_new() compares the installed executable with it byte for
// byte.
const std::string kNewExecutable = "#!/bin/sh\necho 1.2.0\n";

// One progress line of zelto-invoke. An empty progress stands for JSON null, which is sent when
// the size of the download is not known.
struct Event {
  std::string stage;
  std::optional<double> progress;
  std::string message;
};

// What one run printed: its events in order, then the answer in `ok` or the failure text in `err`.
// The one that was not printed stays empty.
struct Outcome {
  std::vector<Event> events;
  std::optional<Json> ok;
  std::optional<std::string> err;
};

// Puts the events on one line for failure messages, with "@null" for an event without progress.
std::string stages(const std::vector<Event>& events) {
  std::string out;
  for (const auto& e : events) out += e.stage + (e.progress ? "@" + format_f64(*e.progress) : "@null") + " ";
  return out;
}

// Reads the output as one JSON object per line and sorts the lines by the key they hold: "event",
// "ok" or, failing both, "err".
Outcome parse_outcome(const std::string& text) {
  Outcome out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const auto line = parse_json(text.substr(start, end - start));
    // A last line without a line break gives npos. substr then takes the rest of the text, and
    // start must jump to the end: npos + 1 would wrap round to 0 and read the text for ever.
    start = end == std::string::npos ? text.size() : end + 1;
    EXPECT_TRUE(line.ok()) << text;
    // The bad line has already failed the test; skipping it avoids reading a value that is not
    // there.
    if (!line.ok()) continue;
    if (line->contains("event")) {
      EXPECT_EQ((*line)["event"], "launcher-update-progress");
      const Json& p = (*line)["payload"];
      out.events.push_back({p["stage"].get<std::string>(),
                            p["progress"].is_null() ? std::nullopt : std::optional<double>(p["progress"].get<double>()),
                            p["message"].get<std::string>()});
    } else if (line->contains("ok")) {
      out.ok = (*line)["ok"];
    } else {
      // A line without any of the three keys lands here as well, and get() then fails on it, since
      // there is no string to read.
      out.err = (*line)["err"].get<std::string>();
    }
  }
  return out;
}

// The program is a parameter because its own path decides which bundle gets replaced.
std::vector<std::string> invoke_argv(const std::string& program, const fs::path& settings_file) {
  return {program, "--settings", settings_file.string(), "update_launcher"};
}

// The default program is the built zelto-invoke, which does not lie in a bundle. That is enough
// for runs that end before the install step; the others pass the executable of a TestBundle.
Outcome run_invoke(const Settings& settings, const std::string& program = ZELTO_INVOKE_PATH) {
  test::ScratchDir dir;
  test::write_settings_file(dir / "settings.json", settings);
  const auto run = test::run_capture(invoke_argv(program, dir / "settings.json"));
  // The exit code is 0 for a failed update too, so failures have to be read from `err`.
  EXPECT_EQ(run.exit_code, 0);
  return parse_outcome(run.out);
}

std::string random_bytes(std::size_t n) {
  // The fixed seed gives the same bytes on each call, so the archive does not change from run to
  // run.
  std::mt19937 gen(7);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen() & 0xFFU);
  return out;
}

TarItem folder(const std::string& name) { return {name, "", TarType::Directory, 0755}; }
TarItem file(const std::string& name, const std::string& data, unsigned mode = 0644) {
  return {name, data, TarType::File, mode};
}
TarItem symlink(const std::string& name, const std::string& target) {
  return {name, "", TarType::Symlink, 0777, target};
}
// With its folder, the least that passes for a bundle. The failure cases add one bad entry to this
// pair, so the failure is due to that entry.
TarItem new_executable() { return file("Zelto Launcher/zelto-launcher", kNewExecutable, 0755); }

// Version 1.2.0 of the bundle: its executable (with a set-user-id bit that must not survive), a
// version file, an incompressible payload that makes the download many chunks long, a link inside.
std::string new_bundle_archive() {
  return test::make_tar({folder("Zelto Launcher/"), file("Zelto Launcher/zelto-launcher", kNewExecutable, 04755),
                         file("Zelto Launcher/version.txt", "1.2.0"),
                         file("Zelto Launcher/payload.bin", random_bytes(300000)),
                         symlink("Zelto Launcher/current", "zelto-launcher")});
}

// The direct children only, sorted because directory_iterator gives them in no set order and the
// callers compare with sorted lists.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The launcher as installed: a folder "Zelto Launcher" holding zelto-invoke as its `zelto-launcher`
// and a version file, alone in a folder of its own.
class TestBundle {
 public:
  TestBundle() {
    fs::create_directory(path());
    // A hard link where the build and the temporary folder share a file system, else a copy.
    std::error_code ec;
    // A hard link shares its content with the built program. Writing to executable() in place, as
    // write_bytes does, would damage zelto-invoke for the other tests, so the file may only be
    // replaced or unlinked.
    fs::create_hard_link(ZELTO_INVOKE_PATH, executable(), ec);
    if (ec) fs::copy_file(ZELTO_INVOKE_PATH, executable());
    // The mark of the old bundle: expect_old() looks for 0.0.1 and expect_new() for 1.2.0.
    test::write_bytes(path() / "version.txt", "0.0.1");
  }
  const fs::path& apps() const { return apps_.path(); }
  fs::path path() const { return apps_ / "Zelto Launcher"; }
  fs::path executable() const { return path() / "zelto-launcher"; }

  // The old bundle, untouched, with nothing left beside it.
  void expect_old() const {
    // Listing the parent folder also catches a working folder or a moved-aside bundle left beside
    // the real one.
    EXPECT_EQ(names_in(apps()), std::vector<std::string>{"Zelto Launcher"});
    EXPECT_EQ(names_in(path()), (std::vector<std::string>{"version.txt", "zelto-launcher"}));
    EXPECT_EQ(test::read_bytes(path() / "version.txt"), "0.0.1");
    // Compares sizes only, which is enough to tell the program from the short script that would
    // replace it.
    EXPECT_EQ(fs::file_size(executable()), fs::file_size(ZELTO_INVOKE_PATH));
  }
  // The bundle of new_bundle_archive() in place of the old one, which is gone.
  void expect_new() const {
    EXPECT_EQ(names_in(apps()), std::vector<std::string>{"Zelto Launcher"});
    EXPECT_EQ(names_in(path()), (std::vector<std::string>{"current", "payload.bin", "version.txt", "zelto-launcher"}));
    EXPECT_EQ(test::read_bytes(path() / "version.txt"), "1.2.0");
    EXPECT_EQ(test::read_bytes(executable()), kNewExecutable);
    // The archive holds this file with mode 04755, so 0755 shows that the extra bit was dropped
    // and the execute bits were kept.
    EXPECT_EQ(test::file_mode(executable()), 0755U);
    // Reads the link itself and does not follow it, so the target must still be the relative name
    // from the archive.
    EXPECT_EQ(fs::read_symlink(path() / "current"), "zelto-launcher");
  }

 private:
  // Holds nothing but the bundle, which is what lets the two checks above compare the whole
  // listing.
  test::ScratchDir apps_;
};

// Gives each test an old bundle, an HTTPS server, a signed archive and settings that point at
// them. A test chooses the replies with serve() or route(), runs the launcher, and compares the
// events, the answer and the bundle on disk.
class UpdateLauncher : public ::testing::Test {
 protected:
  // The keys' folders are made before SetUp points TMPDIR at the folder that TearDown checks.
  static void SetUpTestSuite() { (void)test::updater_keys(); }
  void SetUp() override {
    // The private download folders land here, so the test sees them come and go.
    old_tmpdir_ = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
    ::setenv("TMPDIR", tmp_.path().c_str(), 1);
    // signature() signs this file and archive_reply() sends the same bytes from memory, so the two
    // agree unless a test damages one.
    test::write_bytes(files_ / "update.tar.gz", archive_);
    settings_ = test::fake_settings(server_);
    settings_.updaterPubkey = test::updater_keys().ours.public_base64();
  }
  void TearDown() override {
    // An empty old_tmpdir_ means the variable was not set before, so it has to be removed and not
    // set to an empty text.
    if (old_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    // Runs after each test, so failed updates must clear their download folder just as successful
    // ones do.
    EXPECT_TRUE(std::filesystem::is_empty(tmp_.path())) << "a private download folder was left behind";
  }

  // A manifest offering v1.2.0 for darwin-x86_64 at /files/update.tar.gz with `signature`.
  std::string manifest(const std::string& signature, const std::string& version = "v1.2.0") const {
    // The linux entry is a decoy: its address has no route and its signature is not one. The
    // leading "v" of the version must be gone in the events and the answer, which say 1.2.0.
    return write_json(
        Json{{"version", version},
             {"notes", "Arreglos"},
             {"pub_date", "2024-05-01T12:30:00Z"},
             {"platforms",
              {{"darwin-x86_64", {{"url", server_.url("/files/update.tar.gz")}, {"signature", signature}}},
               {"linux-x86_64", {{"url", server_.url("/files/linux.tar.gz")}, {"signature", "x"}}}}}});
  }
  std::string signature(bool legacy = false) const {
    return test::updater_keys().ours.sign(files_ / "update.tar.gz", legacy);
  }
  // Tests call this again in a loop to change what the next run receives.
  void serve(const std::string& manifest_text, FakeReply archive) {
    server_.route(kManifestPath, FakeReply::json(200, manifest_text));
    server_.route("/files/update.tar.gz", std::move(archive));
  }
  // With Framing::Chunked the reply does not announce its length, so the launcher cannot work out
  // a percentage.
  FakeReply archive_reply(test::Framing framing = test::Framing::Length) const {
    FakeReply r = FakeReply::text(200, archive_, "application/octet-stream");
    r.framing = framing;
    return r;
  }
  Outcome run_in_bundle() const { return run_invoke(settings_, bundle_.executable().string()); }

  // The events of a run that got as far as the end of the download: check, the two download starts,
  // one event per chunk, then install 95 (when `installing`).
  static void expect_download_events(const std::vector<Event>& events, bool announced, bool installing) {
    SCOPED_TRACE(stages(events));
    // Check, two download starts and at least two more events. Being an ASSERT, it ends this
    // function before the indexes below can run past the list.
    ASSERT_GE(events.size(), 5U);
    EXPECT_EQ(events[0].stage, "check");
    EXPECT_EQ(events[0].progress, 5.0);
    EXPECT_EQ(events[0].message, "Buscando update del launcher");
    EXPECT_EQ(events[1].stage, "download");
    EXPECT_EQ(events[1].progress, 15.0);
    EXPECT_EQ(events[1].message, "Descargando launcher 1.2.0");
    EXPECT_EQ(events[2].stage, "download");
    EXPECT_EQ(events[2].progress, 20.0);
    EXPECT_EQ(events[2].message, kDownloading);
    // The install event comes last when there is one, so it is kept out of the chunk loop.
    const std::size_t chunks_end = installing ? events.size() - 1 : events.size();
    // Progress starts at the 20 of the event before and may stand still or rise up to 90, but not
    // fall.
    double last = 20.0;
    for (std::size_t i = 3; i < chunks_end; ++i) {
      EXPECT_EQ(events[i].stage, "download");
      EXPECT_EQ(events[i].message, kDownloading);
      if (!announced) {
        EXPECT_EQ(events[i].progress, std::nullopt);
        continue;
      }
      ASSERT_TRUE(events[i].progress.has_value());
      EXPECT_GE(*events[i].progress, last);
      EXPECT_LE(*events[i].progress, 90.0);
      last = *events[i].progress;
    }
    // A download that broke off may have any number of chunks and need not reach 90, so the checks
    // below are for full downloads.
    if (!installing) return;
    // Chunks of at most 8 KiB.
    EXPECT_GE(chunks_end - 3, archive_.size() / 8192);
    if (announced) {
      EXPECT_EQ(last, 90.0);
    }
    EXPECT_EQ(events.back().stage, "install");
    EXPECT_EQ(events.back().progress, 95.0);
    EXPECT_EQ(events.back().message, "Instalando update del launcher");
  }

  // An update that got through: the download's events, then done 100, the answer, the new bundle.
  static void expect_installed(const Outcome& out, const TestBundle& bundle, bool announced = true,
                               const std::string& notes = "\"Arreglos\"") {
    ASSERT_FALSE(out.events.empty());
    EXPECT_EQ(out.err, std::nullopt);
    const Event& done = out.events.back();
    EXPECT_EQ(done.stage, "done");
    EXPECT_EQ(done.progress, 100.0);
    EXPECT_EQ(done.message, "Launcher actualizado: reinicia para aplicar el update");
    // Without "done" the list ends with the install event, as expect_download_events expects when
    // `installing` is true.
    expect_download_events({out.events.begin(), out.events.end() - 1}, announced, true);
    ASSERT_TRUE(out.ok.has_value());
    // The answer was parsed and is written again here, which puts its keys in alphabetical order.
    // NoNewerVersion checks the order in which they are really printed.
    EXPECT_EQ(write_json(*out.ok),
              "{\"configured\":true,\"message\":\"Launcher actualizado: reinicia la app\",\"notes\":" + notes +
                  ",\"updateAvailable\":true,\"updated\":true,\"version\":\"1.2.0\"}");
    bundle.expect_new();
  }

  // Built once and shared by the tests; a test that needs damaged bytes changes a copy.
  static const std::string archive_;
  TestBundle bundle_;
  test::ScratchDir tmp_;
  test::ScratchDir files_;
  std::optional<std::string> old_tmpdir_;
  FakeServer server_{FakeServerOptions{true, nullptr}};
  Settings settings_;
};

// Must stay below kNewExecutable, which new_bundle_archive() reads: globals of one source file are
// initialised in the order of their definitions.
const std::string UpdateLauncher::archive_ = new_bundle_archive();

TEST_F(UpdateLauncher, WithoutKeyNothingIsFetched) {
  // A key of white space alone must count as no key, just like an empty one.
  for (const std::string key : {"", " \n\t "}) {
    settings_.updaterPubkey = key;
    const auto out = run_invoke(settings_);
    EXPECT_TRUE(out.events.empty());
    ASSERT_TRUE(out.ok.has_value());
    const std::string expected =
        "{\"configured\":false,\"message\":\"Updater no configurado (falta clave publica)\",\"notes\":null,"
        "\"updateAvailable\":false,\"updated\":false,\"version\":null}";
    EXPECT_EQ(write_json(*out.ok), expected);
  }
  // Being unconfigured has to be noticed before the manifest is asked for, not after.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(UpdateLauncher, NoNewerVersion) {
  // One reply for each run, in order: the running version itself, a pre-release, which semantic
  // versioning places below 0.0.1, and a 204 without a body. The signature "x" does no harm
  // because the archive is not fetched.
  const std::vector<FakeReply> replies = {FakeReply::json(200, manifest("x", "0.0.1")),
                                          FakeReply::json(200, manifest("x", "v0.0.1-rc.2")), FakeReply::text(204, "")};
  server_.route(kManifestPath, replies);
  for (std::size_t i = 0; i < replies.size(); ++i) {
    test::ScratchDir dir;
    test::write_settings_file(dir / "settings.json", settings_);
    // Uses run_capture directly, because parse_outcome would lose the exact text, such as the
    // order of the keys and "5.0".
    const auto raw =
        test::run_capture({ZELTO_INVOKE_PATH, "--settings", (dir / "settings.json").string(), "update_launcher"});
    EXPECT_EQ(raw.out,
              "{\"event\":\"launcher-update-progress\",\"payload\":{\"stage\":\"check\",\"progress\":5.0,\"message\":"
              "\"Buscando update del launcher\"}}\n"
              "{\"event\":\"launcher-update-progress\",\"payload\":{\"stage\":\"done\",\"progress\":100.0,\"message\":"
              "\"Launcher actualizado\"}}\n"
              "{\"ok\":{\"configured\":true,\"updateAvailable\":false,\"updated\":false,\"version\":null,\"notes\":"
              "null,\"message\":\"No hay updates del launcher\"}}\n")
        << i;
  }
  const auto request = server_.last(kManifestPath);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->method, "GET");
  EXPECT_EQ(request->host, test::kFakeModDataHost);
  EXPECT_EQ(request->header("Accept"), std::optional<std::string>("application/json"));
  EXPECT_EQ(server_.count("/files/update.tar.gz"), 0);
}

TEST_F(UpdateLauncher, CheckFailures) {
  FakeServer plain;
  // A good manifest, so that a refusal of this server can only be due to its address.
  plain.route(kManifestPath, FakeReply::json(200, manifest("x")));
  // The notes alone fill the limit, so the text around them takes the body over it while it
  // remains valid JSON.
  std::string huge = R"({"version":"1.2.0","notes":")" + std::string(kManifestSizeLimit, 'n') + R"("})";
  struct Case {
    const char* name;
    FakeReply reply;
    std::string error;  // ends with "..." when only its beginning is fixed
  };
  // The 500 reply carries a good manifest, so the status alone must cause the failure. "1.2" lacks
  // the third number of a semantic version. The last reply stops after 10 bytes, inside the JSON.
  const Case cases[] = {
      {"500", FakeReply::json(500, manifest("x")), "Could not fetch a valid release JSON from the remote"},
      {"404", FakeReply::text(404, "nope"), "Could not fetch a valid release JSON from the remote"},
      {"not JSON", FakeReply::json(200, "<html>"), parse_json("<html>").error()},
      {"bad version", FakeReply::json(200, manifest("x", "1.2")), "invalid value for `version`: ..."},
      {"bad date", FakeReply::json(200, R"({"version":"1.2.0","pub_date":"ayer","url":"https://h/u","signature":"s"})"),
       "invalid value for `pub_date`..."},
      {"only another Mac",
       FakeReply::json(200,
                       R"({"version":"1.2.0","platforms":{"darwin-aarch64":{"url":"https://h/u","signature":"s"}}})"),
       "none of the platform keys `darwin-x86_64-app`, `darwin-x86_64` was found in the `platforms` object of the "
       "launcher manifest"},
      {"top level without signature", FakeReply::json(200, R"({"version":"1.2.0","url":"https://h/u"})"),
       "the `signature` field was not set on the updater response"},
      {"too large", FakeReply::json(200, huge), "the launcher manifest is larger than 1048576 bytes"},
      {"cut short",
       [] {
         FakeReply r = FakeReply::json(200, R"({"version":"1.2.0","notes":"abcdefghijklmnop"})");
         r.drop_at = 10;
         return r;
       }(),
       "error reading response body: ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.route(kManifestPath, c.reply);
    const auto out = run_invoke(settings_);
    // Each of these failures ends the call after "check", before any download is announced.
    ASSERT_EQ(out.events.size(), 1U) << stages(out.events);
    EXPECT_EQ(out.events[0].stage, "check");
    ASSERT_TRUE(out.err.has_value());
    // Cuts off the three dots and compares only the beginning; the rest of such a text is not
    // fixed here.
    if (c.error.size() >= 3 && c.error.compare(c.error.size() - 3, 3, "...") == 0) {
      EXPECT_EQ(out.err->rfind(c.error.substr(0, c.error.size() - 3), 0), 0U) << *out.err;
    } else {
      EXPECT_EQ(*out.err, c.error);
    }
  }

  // An endpoint that is not https is refused before any request.
  Settings insecure = settings_;
  // Only the base address changes, so the settings are otherwise those that work.
  insecure.modDataBase = plain.url_on(test::kFakeModDataHost, "");
  const auto refused = run_invoke(insecure);
  ASSERT_EQ(refused.events.size(), 1U);
  EXPECT_EQ(refused.err,
            std::optional<std::string>("The configured updater endpoint must use a secure protocol like `https`."));
  EXPECT_EQ(plain.count(kManifestPath), 0);
  EXPECT_EQ(server_.count("/files/update.tar.gz"), 0);
}

TEST_F(UpdateLauncher, InstalledWithEitherSignatureForm) {
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    // A new bundle for each round: after an update the executable is the short script, which
    // cannot run update_launcher a second time.
    const TestBundle bundle;
    serve(manifest(signature(legacy)), archive_reply());
    const auto out = run_invoke(settings_, bundle.executable().string());
    expect_installed(out, bundle);
  }
  // Requests are kept across the rounds, so this is the archive request of the second one.
  const auto request = server_.last("/files/update.tar.gz");
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->header("Accept"), std::optional<std::string>("application/octet-stream"));
  EXPECT_EQ(request->header("User-Agent"), std::optional<std::string>("Zelto-Launcher/0.0.1"));
}

TEST_F(UpdateLauncher, WithoutAnnouncedLengthChunkEventsCarryNull) {
  // The same archive in chunked framing: the chunk events must carry null, while the fixed steps
  // 5, 15, 20, 95 and 100 stay.
  serve(manifest(signature()), archive_reply(test::Framing::Chunked));
  expect_installed(run_in_bundle(), bundle_, false);
}

TEST_F(UpdateLauncher, PlatformEntryAndTopLevelForm) {
  const std::string sig = signature();
  // Both keys fit this machine, and the one ending in "-app" must win. The other leads to a path
  // without a route, so choosing it would fail the update. There are no notes, hence "null" in the
  // answer.
  server_.route(
      kManifestPath,
      FakeReply::json(
          200, write_json(Json{
                   {"version", "1.2.0"},
                   {"platforms",
                    {{"darwin-x86_64", {{"url", server_.url("/files/plain")}, {"signature", sig}}},
                     {"darwin-x86_64-app", {{"url", server_.url("/files/update.tar.gz")}, {"signature", sig}}}}}})));
  server_.route("/files/update.tar.gz", archive_reply());
  expect_installed(run_in_bundle(), bundle_, true, "null");
  EXPECT_EQ(server_.count("/files/update.tar.gz"), 1);
  EXPECT_EQ(server_.count("/files/plain"), 0);

  // The form without `platforms`: address and signature stand at the top level.
  server_.route(kManifestPath, FakeReply::json(200, write_json(Json{{"version", "1.2.0"},
                                                                    {"url", server_.url("/files/update.tar.gz")},
                                                                    {"signature", sig}})));
  // bundle_ already holds version 1.2.0, so the second run needs an old bundle of its own.
  const TestBundle another;
  expect_installed(run_invoke(settings_, another.executable().string()), another, true, "null");
  // The count runs on from the first update: one request for each.
  EXPECT_EQ(server_.count("/files/update.tar.gz"), 2);
}

TEST_F(UpdateLauncher, DownloadAndVerificationFailures) {
  const std::string good = signature();
  std::string flipped = archive_;
  // The length stays the same, so the download itself succeeds and only the signature check can
  // fail.
  flipped[1000] = static_cast<char>(flipped[1000] ^ 0x01);
  FakeReply cut = archive_reply();
  // The connection ends after 100000 bytes, about a third of the archive.
  cut.drop_at = 100000;
  // A valid signature over the same bytes by the other key. The folder is gone when the lambda
  // returns, but the signature was read into a string before that.
  const auto other_id = [&] {
    test::ScratchDir d;
    test::write_bytes(d / "a", archive_);
    return test::updater_keys().other.sign(d / "a");
  }();
  struct Case {
    const char* name;
    std::string signature;
    FakeReply archive;
    // True when the whole file arrives. The install event is sent before the signature is judged,
    // so a bad signature fails after 95 and not before.
    bool reaches_install;
    std::string error;  // ends with "..." when only its beginning is fixed
  };
  const Case cases[] = {
      {"404", good, FakeReply::text(404, "gone"), false, "Download request failed with status: 404 Not Found"},
      {"500", good, FakeReply::text(500, "oops"), false,
       "Download request failed with status: 500 Internal Server Error"},
      {"cut short", good, cut, false, "error reading response body: ..."},
      {"another key", other_id, archive_reply(), true, "the update was signed with the key ..."},
      {"flipped byte", good, FakeReply::text(200, flipped, "application/octet-stream"), true,
       "the update signature does not match the downloaded file"},
      {"bad Base64", "%%%", archive_reply(), true, "the update signature is not valid Base64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve(manifest(c.signature), c.archive);
    const auto out = run_in_bundle();
    // Checked in each round. Because no case replaces the bundle, one bundle can serve them all.
    bundle_.expect_old();
    ASSERT_TRUE(out.err.has_value());
    if (c.error.compare(c.error.size() - 3, 3, "...") == 0) {
      EXPECT_EQ(out.err->rfind(c.error.substr(0, c.error.size() - 3), 0), 0U) << *out.err;
    } else {
      EXPECT_EQ(*out.err, c.error);
    }
    // A refused status ends the call after the event at 15; the one at 20 is sent only once the
    // download is under way.
    if (c.archive.status != 200) {
      ASSERT_EQ(out.events.size(), 2U) << stages(out.events);
      EXPECT_EQ(out.events[1].message, "Descargando launcher 1.2.0");
      continue;
    }
    // The cut reply still announces the full length, so its chunk events carry numbers too.
    expect_download_events(out.events, true, c.reaches_install);
    if (!c.reaches_install) {
      EXPECT_EQ(out.events.back().stage, "download");
    }
  }
}

TEST_F(UpdateLauncher, DownloadGoesToAPrivateFolder) {
  FakeReply slow = archive_reply();
  // The pause halfway through the archive gives the loop below time to find the folder while the
  // download is still running.
  slow.pauses = {{150000, 3000ms}};
  serve(manifest(signature()), slow);
  // Written by the other thread and read only after join(), so it needs no lock.
  std::optional<Outcome> out;
  std::thread runner([&] { out = run_in_bundle(); });
  bool seen = false;
  // Ends the watch if the folder never shows up, so that a fault fails the test and does not hang
  // it.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(tmp_.path(), ec)) {
      const auto file = entry.path() / "update.tar.gz";
      // The folder can be seen before the file is in it; the next round looks again.
      if (!std::filesystem::exists(file, ec)) continue;
      EXPECT_EQ(entry.path().filename().string().rfind("zelto-update-", 0), 0U);
      // Only the owner may enter the folder or read the file, whatever the umask of the test run.
      EXPECT_EQ(test::file_mode(entry.path()), 0700U);
      EXPECT_EQ(test::file_mode(file), 0600U);
      seen = true;
    }
    std::this_thread::sleep_for(5ms);
  }
  // Must come before the ASSERT below: leaving the test with a thread that was not joined would
  // end the whole program.
  runner.join();
  EXPECT_TRUE(seen);
  ASSERT_TRUE(out.has_value());
  expect_installed(*out, bundle_);
}

// Each archive is signed with the updater key, so every failure comes from the install step: its
// text ends the call right after install 95, and the old bundle is still in place.
TEST_F(UpdateLauncher, InstallFailuresLeaveTheOldBundle) {
  // The place that the absolute name and the link called "lib" point to. It must still be empty
  // after each case.
  const test::ScratchDir elsewhere;
  const std::string absolute = (elsewhere / "planted").string();
  const std::string outside = "the update archive holds an entry outside the bundle folder: ";
  const std::string link_out = "the update archive holds a link that leads outside the bundle folder: ";
  const std::string not_kept = "the update archive holds an entry that is not a file, folder or link: ";
  struct Case {
    const char* name;
    std::string archive;
    std::string error;
  };
  // Up to the links, each tar holds a proper bundle plus one bad entry, and the error names that
  // entry. For "here/..", tidying up the text would give the bundle folder itself, but "here"
  // leads to ".", so the link really ends in its parent. The later cases have harmless entries in
  // a wrong layout: there must be a single top folder "Zelto Launcher" with a regular, executable
  // zelto-launcher in it.
  const Case cases[] = {
      {"not gzip", "just some text, no archive", "Unrecognized archive format"},
      {"gzip but not tar", test::make_gzip(random_bytes(5000)), "Unrecognized archive format"},
      {"\"../\" name", test::make_tar({folder("Zelto Launcher/"), new_executable(), file("../planted", "x")}),
       outside + "../planted"},
      {"\"..\" inside a name",
       test::make_tar({folder("Zelto Launcher/"), new_executable(), file("Zelto Launcher/../../planted", "x")}),
       outside + "Zelto Launcher/../../planted"},
      {"absolute name", test::make_tar({folder("Zelto Launcher/"), new_executable(), file(absolute, "x")}),
       outside + absolute},
      {"name below a link",
       test::make_tar({folder("Zelto Launcher/"), new_executable(), symlink("Zelto Launcher/lib", elsewhere.path()),
                       file("Zelto Launcher/lib/planted", "x")}),
       outside + "Zelto Launcher/lib/planted"},
      {"hard link to an outside name",
       test::make_tar({folder("Zelto Launcher/"),
                       new_executable(),
                       {"Zelto Launcher/passwd", "", TarType::Hardlink, 0644, "/etc/passwd"}}),
       outside + "Zelto Launcher/passwd"},
      {"character device",
       test::make_tar({folder("Zelto Launcher/"),
                       new_executable(),
                       {"Zelto Launcher/mem", "", TarType::CharDevice, 0666, "", 1, 1}}),
       not_kept + "Zelto Launcher/mem"},
      {"block device",
       test::make_tar({folder("Zelto Launcher/"),
                       new_executable(),
                       {"Zelto Launcher/disk", "", TarType::BlockDevice, 0666, "", 8, 0}}),
       not_kept + "Zelto Launcher/disk"},
      {"FIFO",
       test::make_tar({folder("Zelto Launcher/"), new_executable(), {"Zelto Launcher/pipe", "", TarType::Fifo, 0666}}),
       not_kept + "Zelto Launcher/pipe"},
      {"hard link that carries data",
       test::make_tar(
           {folder("Zelto Launcher/"),
            new_executable(),
            {"Zelto Launcher/again", "#!/bin/sh\n", TarType::Hardlink, 0755, "Zelto Launcher/zelto-launcher"}}),
       "the update archive holds a hard link that carries data: Zelto Launcher/again"},
      {"header with a wrong checksum in the middle",
       test::make_tar({folder("Zelto Launcher/"),
                       new_executable(),
                       {"Zelto Launcher/damaged", "", TarType::DamagedBlock},
                       file("Zelto Launcher/after-damage.txt", "x")}),
       "Damaged tar archive"},
      {"absolute link",
       test::make_tar({folder("Zelto Launcher/"), new_executable(), symlink("Zelto Launcher/etc", "/etc")}),
       link_out + "Zelto Launcher/etc -> /etc"},
      {"link climbing out",
       test::make_tar({folder("Zelto Launcher/"), new_executable(), symlink("Zelto Launcher/up", "../..")}),
       link_out + "Zelto Launcher/up -> ../.."},
      {"link climbing out through another link",
       test::make_tar({folder("Zelto Launcher/"), new_executable(), symlink("Zelto Launcher/here", "."),
                       symlink("Zelto Launcher/up", "here/..")}),
       link_out + "Zelto Launcher/up -> here/.."},
      {"empty archive", test::make_tar({}), kInvalidFormat},
      {"no bundle folder", test::make_tar({file("zelto-launcher", kNewExecutable, 0755)}), kInvalidFormat},
      {"folder of another name", test::make_tar({folder("Zelto/"), file("Zelto/zelto-launcher", kNewExecutable, 0755)}),
       kInvalidFormat},
      {"two top-level folders", test::make_tar({folder("Zelto Launcher/"), new_executable(), folder("Other/")}),
       kInvalidFormat},
      {"no executable", test::make_tar({folder("Zelto Launcher/"), file("Zelto Launcher/readme", "x")}),
       kInvalidFormat},
      {"executable without execute bit",
       test::make_tar({folder("Zelto Launcher/"), file("Zelto Launcher/zelto-launcher", kNewExecutable, 0644)}),
       kInvalidFormat},
      {"executable is a link",
       test::make_tar({folder("Zelto Launcher/"), file("Zelto Launcher/real", kNewExecutable, 0755),
                       symlink("Zelto Launcher/zelto-launcher", "real")}),
       kInvalidFormat},
      {"executable is a folder", test::make_tar({folder("Zelto Launcher/"), folder("Zelto Launcher/zelto-launcher/")}),
       kInvalidFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir d;
    test::write_bytes(d / "archive", c.archive);
    // Signs the very bytes that are served, so the signature check passes and the archive gets as
    // far as being unpacked.
    serve(manifest(test::updater_keys().ours.sign(d / "archive")),
          FakeReply::text(200, c.archive, "application/octet-stream"));
    const auto out = run_in_bundle();
    EXPECT_EQ(out.err, std::optional<std::string>(c.error));
    ASSERT_FALSE(out.events.empty());
    EXPECT_EQ(out.events.back().stage, "install") << stages(out.events);
    bundle_.expect_old();
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    // expect_old() covers the folder that holds the bundle; this looks one level higher, where a
    // name with more ".." steps could land.
    EXPECT_FALSE(fs::exists(bundle_.apps().parent_path() / "planted"));
  }
}

TEST_F(UpdateLauncher, RefusedWhenNotRunningFromABundle) {
  serve(manifest(signature()), archive_reply());
  // Uses the default program, which lies in the build folder and not in a bundle.
  const auto out = run_invoke(settings_);
  // The message gives the path with links resolved, so the expected text needs the canonical form.
  const fs::path program = fs::canonical(ZELTO_INVOKE_PATH);
  EXPECT_EQ(out.err, "the running program " + program.string() +
                         " is not the zelto-launcher of a \"Zelto Launcher\" bundle folder, so nothing was replaced");
  ASSERT_FALSE(out.events.empty());
  // The refusal comes at the install step, after the download, so the events before it are the
  // usual ones.
  EXPECT_EQ(out.events.back().stage, "install");
  // No working folder may stay behind beside the program either.
  for (const auto& name : names_in(program.parent_path()))
    EXPECT_EQ(name.rfind(".zelto-update-", 0), std::string::npos);
}

// A folder that is a mount point cannot be renamed: the old bundle cannot be moved aside.
TEST_F(UpdateLauncher, BundleThatCannotBeMoved) {
  serve(manifest(signature()), archive_reply());
  test::ScratchDir dir;
  test::write_settings_file(dir / "settings.json", settings_);
  // Mounting the bundle folder onto itself makes it a mount point without changing its content,
  // and the system then refuses to rename it.
  const auto run = test::run_with_mounts({{bundle_.path(), bundle_.path()}},
                                         invoke_argv(bundle_.executable().string(), dir / "settings.json"));
  // The mounts need a namespace of their own, which some systems do not allow; the test is then
  // skipped and not failed.
  if (!run) GTEST_SKIP() << "no private mount namespace on this system";
  const auto out = parse_outcome(run->out);
  EXPECT_EQ(out.err, std::optional<std::string>("Failed to move the new app into place"));
  ASSERT_FALSE(out.events.empty());
  EXPECT_EQ(out.events.back().stage, "install");
  // The failed move must also leave no half-installed folder beside the bundle.
  bundle_.expect_old();
}

}  // namespace
}  // namespace zl
