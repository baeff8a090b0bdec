// The bootstrap page completing a launcher update in the real window, and refusing an archive
// signed by another key. Runs inside a network namespace of its own and on a display:
//   update_window_driver LAUNCHER SECRET_KEY PUBLIC_KEY CA_FILE ARTIFACTS_DIR
// LAUNCHER is the launcher built for this test: the updater key PUBLIC_KEY (signed with SECRET_KEY),
// the mod-data server https://moddata.zelto.localhost (port 443 of this namespace's loopback) and
// CA_FILE as its one extra trusted root, all built in; it prints what the page shows (see
// page_observer.cpp). The driver serves the manifest and the archives, installs a copy of LAUNCHER
// as a bundle folder in a temporary directory, runs it from there and follows the page to its end.
// Prints one line per check and exits 0 when every check passed.
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/base64.h"
#include "core/files/fs.h"
#include "core/json/json.h"
#include "core/system/process.h"
#include "support/fake_server.h"
#include "support/run_capture.h"
#include "support/tar_writer.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kManifestPath = "/moddata/launcher-manifest.json";
constexpr const char* kArchivePath = "/files/update.tar.gz";
constexpr const char* kArchiveUrl = "https://moddata.zelto.localhost/files/update.tar.gz";
constexpr const char* kNewExecutable = "#!/bin/sh\necho 1.2.0\n";
constexpr const char* kDone = "Launcher actualizado. Reinicia la app.";
constexpr const char* kDownloading = "Descargando update del launcher";
// Large and random, so that the archive is big enough to be cut in the middle and the bytes cannot
// be squeezed to almost nothing.
constexpr std::size_t kPayloadBytes = 600000;
// How long the server holds the archive half-way, so that a screenshot finds the bar mid-way.
constexpr auto kArchiveHold = 4000ms;
// Counted afresh by each wait that uses it, not once for the whole run. It has to stay well above
// kArchiveHold, which is spent inside the download.
constexpr auto kDeadline = 90s;

// Changed only through check(), which only the main thread calls, so it needs no lock.
int failures = 0;

void check(const std::string& name, bool ok, const std::string& detail = "") {
  std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

// A file that cannot be read looks like an empty one, so a comparison with an expected text such
// as "1.2.0" simply fails instead of throwing.
std::string read_or_empty(const fs::path& p) {
  auto text = zl::read_file(p);
  return text.ok() ? std::move(text).value() : std::string();
}

void write_bytes(const fs::path& p, const std::string& bytes) {
  if (!zl::replace_file(p, bytes, 0644, false).ok()) throw std::runtime_error("cannot write " + p.string());
}

// The seed is fixed, so every run packs the same payload.
std::string random_bytes(std::size_t n) {
  std::mt19937 gen(11);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen() & 0xFFU);
  return out;
}

// The namespace starts with its loopback down.
bool bring_up_loopback() {
  // Nothing is sent on this socket; the interface ioctls below just need some socket to work on.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq req{};
  std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
  // The current flags are read first because the write below replaces them all; only IFF_UP is
  // added. An interface that is already up is left alone and counts as success.
  bool ok = ::ioctl(fd, SIOCGIFFLAGS, &req) == 0;
  if (ok && (req.ifr_flags & IFF_UP) == 0) {
    req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
    ok = ::ioctl(fd, SIOCSIFFLAGS, &req) == 0;
  }
  ::close(fd);
  return ok;
}

// The key id that minisign writes in a public key's comment line.
std::string key_id(const fs::path& public_key) {
  // Takes the last word of the first line: "untrusted comment: minisign public key AB12" gives
  // "AB12". With no newline the whole text is the line, and with no space rfind gives npos, whose
  // + 1 wraps to 0, so the whole line comes back.
  const std::string text = read_or_empty(public_key);
  const std::string first = text.substr(0, text.find('\n'));
  return first.substr(first.rfind(' ') + 1);
}

// The Base64 of a minisign signature file over `file`.
std::string sign(const fs::path& secret_key, const fs::path& file) {
  // Both scenarios sign the same archive and so use the same signature path. That works because
  // the text is read back at once and handed on by value in the manifest.
  const fs::path sig = file.string() + ".minisig";
  const auto run = zl::test::run_capture({"/usr/bin/minisign", "-S", "-s", secret_key.string(), "-m", file.string(),
                                          "-x", sig.string(), "-t", "release 1.2.0"});
  if (run.exit_code != 0) throw std::runtime_error("minisign -S failed");
  return zl::base64_encode(read_or_empty(sig));
}

// One sample of the page. The field order is the order of the three-element arrays that
// take_line() unpacks.
struct PageState {
  std::string percent;  // "55%"
  std::string width;    // the bar's width, "55.1%"
  std::string status;

  // Empty when the text does not end in a percent sign, as before the page has filled it in.
  // strtod stops at the sign, so "55%" gives 55.
  std::optional<double> percent_value() const {
    if (percent.empty() || percent.back() != '%') return std::nullopt;
    return std::strtod(percent.c_str(), nullptr);
  }
  std::string text() const { return "[" + percent + " | " + width + " | " + status + "]"; }
};

// True for success and for each known way to fail, so that a failed update ends the wait at once
// instead of at the deadline.
bool is_final(const PageState& s) {
  static const char* const kEnds[] = {kDone,
                                      "Error actualizando: ",
                                      "No se pudo comprobar el manifest del launcher.",
                                      "Updater no configurado.",
                                      "El servidor no tiene update publicado",
                                      "Bootstrap en version ",
                                      "Este instalador debe abrirse como app"};
  // rfind with position 0 can match only at the very start. A prefix is enough because some of
  // these texts go on with details, such as the reason after "Error actualizando: ".
  return std::any_of(std::begin(kEnds), std::end(kEnds), [&](const char* end) { return s.status.rfind(end, 0) == 0; });
}

// Both bounds are exclusive: "55%" counts, "20%" and "90%" do not. The margins keep the picture
// clear of the start and the end of the download.
bool is_mid_download(const PageState& s) {
  const auto p = s.percent_value();
  return s.status == kDownloading && p && *p > 20 && *p < 90;
}

// Opened once; waiting on it ends when it opens or at the deadline.
class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  // Returns nothing, so the caller goes on in the same way after a time-out. The limit keeps a
  // held server reply from blocking for good when the test fails before open().
  void wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_until(lock, Clock::now() + kDeadline, [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// The launcher running from its bundle, with the page states it reports collected as they come.
class RunningLauncher {
 public:
  explicit RunningLauncher(const fs::path& executable) {
    zl::SpawnOptions options;
    options.program = executable.string();
    options.stdin_from = zl::StdinFrom::Null;
    options.stdout_to = zl::OutputTo::Pipe;
    auto child = zl::spawn_process(options);
    if (!child.ok()) throw std::runtime_error("cannot start the launcher: " + child.error());
    child_ = std::move(child).value();
    // Started last, when child_ holds the pipe and every member the thread touches exists. If the
    // spawn fails, the constructor throws before there is a thread to join.
    reader_ = std::thread([this] { read_states(); });
  }
  RunningLauncher(const RunningLauncher&) = delete;
  RunningLauncher& operator=(const RunningLauncher&) = delete;
  ~RunningLauncher() {
    ::kill(child_.pid, SIGTERM);
    // Asks politely first and polls for up to 10 s, then kills. Either way waitpid collects the
    // child, so no zombie is left between scenarios.
    const auto deadline = Clock::now() + 10s;
    int status = 0;
    while (::waitpid(child_.pid, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        ::kill(child_.pid, SIGKILL);
        ::waitpid(child_.pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
    // The reader leaves its loop at the end of the pipe, which the launcher's exit brings about;
    // joining before stopping the launcher would hang.
    reader_.join();
  }

  pid_t pid() const { return child_.pid; }

  // Waits until a state satisfies `done` or the deadline passes; the states so far either way.
  std::vector<PageState> wait_for(const std::function<bool(const PageState&)>& done) {
    // Looks through all states collected so far, so one that has come and gone before the call
    // still counts. An ended launcher also stops the wait. The caller gets a copy, made under the
    // lock, that the reader can no longer change; `done` runs under that lock too.
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_until(lock, Clock::now() + kDeadline,
                   [&] { return ended_ || std::any_of(states_.begin(), states_.end(), done); });
    return states_;
  }

 private:
  // Runs on the reader thread. A read may end in the middle of a line, so the rest stays in
  // `pending` until its newline arrives; a last piece without a newline is dropped. A read error
  // is treated like the end of the output.
  void read_states() {
    std::string pending;
    std::array<char, 4096> buf{};
    while (true) {
      const auto n = zl::read_some(child_.stdout_read.get(), buf.data(), buf.size());
      if (!n.ok() || *n == 0) break;
      pending.append(buf.data(), *n);
      for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        take_line(pending.substr(0, end));
        pending.erase(0, end + 1);
      }
    }
    std::lock_guard<std::mutex> lock(mu_);
    // Wakes a waiting wait_for(), which would otherwise sit out its deadline after the launcher
    // has gone.
    ended_ = true;
    cv_.notify_all();
  }

  void take_line(const std::string& line) {
    // The launcher may print other lines too. A line that counts looks like PAGE
    // [["55%","55.1%","..."]]: five characters of prefix, then a JSON array that can carry several
    // states at once.
    if (line.rfind("PAGE ", 0) != 0) return;
    const auto parsed = zl::parse_json(line.substr(5));
    if (!parsed.ok() || !parsed->is_array()) return;
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& s : *parsed) {
      if (s.is_array() && s.size() == 3) states_.push_back({s[0], s[1], s[2]});
    }
    cv_.notify_all();
  }

  zl::Child child_;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<PageState> states_;
  bool ended_ = false;
};

// Retries what a loaded display can make fail: a window listing that meets a vanishing window, a
// capture that fails. Empty when nothing came before the deadline.
std::string window_of(pid_t pid) {
  const auto deadline = Clock::now() + 30s;
  while (Clock::now() < deadline) {
    const auto found = zl::test::run_capture(
        {"/usr/bin/xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^Zelto Launcher$"});
    // Only the first window id is used when the search lists several.
    std::string id = found.out.substr(0, found.out.find('\n'));
    if (found.exit_code == 0 && !id.empty()) return id;
    std::this_thread::sleep_for(100ms);
  }
  return {};
}

std::optional<std::string> capture(const std::string& window, const fs::path& ppm) {
  for (int i = 0; i < 20; ++i) {
    // The old picture goes first, so that a file found after the run must come from this attempt
    // and not from an earlier one.
    fs::remove(ppm);
    const auto run = zl::test::run_capture({"/usr/bin/import", "-silent", "-window", window, "ppm:" + ppm.string()});
    if (run.exit_code == 0 && fs::exists(ppm)) return read_or_empty(ppm);
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

// A screenshot of the window once two captures in a row agree (the bar's animation has ended).
bool screenshot(pid_t pid, const fs::path& scratch, const fs::path& png) {
  const std::string window = window_of(pid);
  if (window.empty()) return false;
  const fs::path ppm = scratch / "shot.ppm";
  // With captures A, B, B the loop stops at the third, and the file on disk is that last capture.
  // If the picture never settles within 20 s, the latest capture is converted all the same.
  std::optional<std::string> last;
  const auto deadline = Clock::now() + 20s;
  while (Clock::now() < deadline) {
    const auto now = capture(window, ppm);
    if (!now) return false;
    if (last && *last == *now) break;
    last = now;
    std::this_thread::sleep_for(150ms);
  }
  return zl::test::run_capture({"/usr/bin/convert", ppm.string(), png.string()}).exit_code == 0;
}

// The key flag picks both the signing key and the ending that run() expects. The shots are file
// names inside the artifacts folder.
struct Scenario {
  const char* name;
  bool signed_by_updater_key;
  const char* final_shot;
  const char* progress_shot;  // null: none
};

// Holds what the scenarios share: the new bundle's archive and the second key pair. Everything a
// scenario changes, such as the installed bundle, the home and the server, is made anew in run().
class Driver {
 public:
  Driver(int argc, char** argv)
      : launcher_(argv[1]), secret_(argv[2]), public_(argv[3]), ca_file_(argv[4]), artifacts_(argv[5]) {
    (void)argc;
    fs::create_directories(artifacts_);
    // Puts the test authority's certificate where the launcher expects its extra root, replacing
    // one left there before. This has to happen before a launcher connects to the fake server.
    fs::copy_file(zl::test::test_ca().ca_pem, ca_file_, fs::copy_options::overwrite_existing);
    write_bytes(scratch_ / "new-bundle.tar.gz",
                zl::test::make_tar({{"Zelto Launcher/", "", zl::test::TarType::Directory, 0755},
                                    {"Zelto Launcher/zelto-launcher", kNewExecutable, zl::test::TarType::File, 0755},
                                    {"Zelto Launcher/version.txt", "1.2.0"},
                                    {"Zelto Launcher/payload.bin", random_bytes(kPayloadBytes)}}));
    // Another key, made here; the launcher knows only the one built in.
    other_secret_ = scratch_ / "other.sec";
    other_public_ = scratch_ / "other.pub";
    // The -W option makes a key without a password, so signing with it later does not stop at a
    // prompt.
    const auto made = zl::test::run_capture(
        {"/usr/bin/minisign", "-G", "-W", "-p", other_public_.string(), "-s", other_secret_.string()});
    if (made.exit_code != 0) throw std::runtime_error("minisign -G failed");
  }

  void run(const Scenario& s) {
    const std::string name = s.name;
    // Declared before the server and the launcher on purpose: locals are destroyed in reverse
    // order, so the launcher is stopped first, then the server goes, and the folder both work with
    // goes last.
    const zl::test::ScratchDir place;
    const fs::path apps = place / "Applications";
    const fs::path bundle = apps / "Zelto Launcher";
    fs::create_directories(bundle);
    fs::copy_file(launcher_, bundle / "zelto-launcher");
    write_bytes(bundle / "version.txt", "0.0.1");
    // Kept outside `apps`, because the last checks demand that the bundle is the only entry there.
    const fs::path home = place / "home";
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");

    const fs::path archive = scratch_ / "new-bundle.tar.gz";
    const std::string signature = sign(s.signed_by_updater_key ? secret_ : other_secret_, archive);
    // The manifest's URL names no port, so HTTPS goes to 443. The port is free to take because the
    // driver has a network namespace of its own.
    zl::test::FakeServer server(zl::test::FakeServerOptions{.https = true, .port = 443});
    // The page's own look at the manifest waits until the page's recorder is in place, so every
    // state from the update's first event on is seen.
    const auto recorder_ready = std::make_shared<Gate>();
    zl::test::FakeReply held = zl::test::FakeReply::json(200, manifest(signature));
    // The callback shares ownership of the gate, so the gate lives as long as a reply that may
    // still wait on it.
    held.before_head = [recorder_ready] { recorder_ready->wait(); };
    server.route(kManifestPath, {held, zl::test::FakeReply::json(200, manifest(signature))});
    zl::test::FakeReply body = zl::test::FakeReply::text(200, read_or_empty(archive), "application/octet-stream");
    // Stopping after half of the bytes leaves the bar near the middle, inside the range
    // is_mid_download() accepts, for long enough to take the picture.
    body.pauses = {{fs::file_size(archive) / 2, kArchiveHold}};
    server.route(kArchivePath, body);

    const auto started = Clock::now();
    RunningLauncher launcher(bundle / "zelto-launcher");
    // Any reported state proves that the recorder works. If none comes, the gate is opened all the
    // same and the checks below report the failure.
    launcher.wait_for([](const PageState&) { return true; });
    recorder_ready->open();
    if (s.progress_shot != nullptr) {
      const auto states = launcher.wait_for(is_mid_download);
      // Without such a state there is nothing to photograph. The miss is not lost, since the
      // sequence check below needs the same state.
      if (std::any_of(states.begin(), states.end(), is_mid_download)) {
        check(name + ": screenshot of the download",
              screenshot(launcher.pid(), place.path(), artifacts_ / s.progress_shot),
              (artifacts_ / s.progress_shot).string());
      }
    }
    const auto states = launcher.wait_for(is_final);

    std::string trace;
    for (const auto& st : states) trace += "\n    " + st.text();
    for (const auto& r : server.requests()) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(r.at - started).count();
      trace += "\n    request " + r.path + " at +" + std::to_string(ms) + " ms";
    }

    // Gives the index of the first match at or after `from`, or states.size() when there is none.
    // Starting from states.size() yields states.size() again, so one missing step carries through
    // to `installing`, and testing that alone covers the whole chain. For example, matches at 1, 3
    // and 4 among six states pass, as 4 < 6.
    const auto find = [&](std::size_t from, const std::function<bool(const PageState&)>& pred) {
      return static_cast<std::size_t>(
          std::find_if(states.begin() + static_cast<long>(std::min(from, states.size())), states.end(), pred) -
          states.begin());
    };
    const std::size_t checking =
        find(0, [](const PageState& st) { return st.status == "Buscando update del launcher" && st.percent == "5%"; });
    const std::size_t downloading = find(checking, is_mid_download);
    const std::size_t installing = find(downloading, [](const PageState& st) {
      return st.status == "Instalando update del launcher" && st.percent == "95%";
    });
    const bool through =
        !states.empty() && states.front().status == "Comprobando actualizaciones..." && installing < states.size();
    check(name + ": the page went from its first state through the check and the download to the install step", through,
          through ? "" : trace);
    // The check above has already failed in this case; going on would call back() on an empty
    // vector.
    if (states.empty()) return;
    const std::size_t last = states.size() - 1;
    const PageState& end = states.back();

    if (s.signed_by_updater_key) {
      // Other states may lie between the install step and the end here, whereas the refusal below
      // must follow the install step directly.
      const bool done = installing < last && end.status == kDone && end.percent == "100%" && end.width == "100%";
      check(name + ": ends at 100 % with \"" + kDone + "\"", done, done ? "" : trace);
      check(name + ": the bundle on disk is the new one",
            read_or_empty(bundle / "version.txt") == "1.2.0" &&
                read_or_empty(bundle / "zelto-launcher") == kNewExecutable);
    } else {
      const std::string refused = "Error actualizando: the update was signed with the key " + key_id(other_public_) +
                                  ", not with the updater key " + key_id(public_);
      // With a single state, last is 0 and last - 1 wraps to the largest size_t, which
      // `installing` can never equal, so the check fails as it should.
      const bool ended = installing == last - 1 && end.status == refused && end.percent == "0%";
      check(name + ": ends with the verification text right after the install step, the bar back at 0 %", ended,
            ended ? "" : "expected " + refused + trace);
      check(name + ": the old bundle is untouched",
            read_or_empty(bundle / "version.txt") == "0.0.1" &&
                read_or_empty(bundle / "zelto-launcher") == read_or_empty(launcher_));
    }
    // Catches anything the update leaves next to the bundle, such as a temporary or a backup
    // folder. As exactly one entry is allowed, the unspecified listing order does not matter.
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(apps)) beside.push_back(e.path().filename().string());
    check(name + ": nothing but the bundle beside it", beside == std::vector<std::string>{"Zelto Launcher"});
    // The launcher is still running here; its destructor stops it only when run() returns, so the
    // window is there to be captured.
    check(name + ": screenshot of the final state", screenshot(launcher.pid(), place.path(), artifacts_ / s.final_shot),
          (artifacts_ / s.final_shot).string());
  }

 private:
  std::string manifest(const std::string& signature) const {
    const zl::Json entry = {{"url", kArchiveUrl}, {"signature", signature}};
    return zl::write_json(zl::Json{{"version", "1.2.0"},
                                   {"notes", "Arreglos"},
                                   {"pub_date", "2024-05-01T12:30:00Z"},
                                   {"platforms", {{"linux-x86_64", entry}, {"darwin-x86_64", entry}}}});
  }

  fs::path launcher_, secret_, public_, ca_file_, artifacts_;
  zl::test::ScratchDir scratch_;
  fs::path other_secret_, other_public_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: update_window_driver LAUNCHER SECRET_KEY PUBLIC_KEY CA_FILE ARTIFACTS_DIR\n");
    return 2;
  }
  // Needed before the driver starts, since the server and the launcher talk over this interface.
  if (!bring_up_loopback()) {
    std::fprintf(stderr, "cannot bring up the loopback interface\n");
    return 1;
  }
  // An exception from the set-up or from a scenario becomes a failed check, and the scenarios
  // after it are skipped. Unwinding still runs the destructors, so a started launcher is stopped.
  try {
    Driver driver(argc, argv);
    driver.run({"installed", true, "update-installed.png", "update-progress.png"});
    driver.run({"other key", false, "update-refused.png", nullptr});
  } catch (const std::exception& e) {
    check("set-up", false, e.what());
  }
  std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
  return failures == 0 ? 0 : 1;
}
