// A launch with everything in place, timed in-process beside the work no launcher can skip, and the
// launcher's memory while a game floods its output.
//   launch-bench prepare ROOT           an installed home under ROOT: the real 1.20.1 + Fabric
//                                       library list with jars of their real sizes, native archives
//                                       holding 1 MiB libraries, the assets marker
//   launch-bench launch ROOT RUNS       per run: command to the game's start, the natives' share,
//                                       and the unavoidable work (two version files read, one
//                                       status call per library, the native archives unpacked by
//                                       bsdtar); medians at the end
//   launch-bench flood ROOT BYTES lines|unbroken
//                                       resident memory at idle and at its peak while the game
//                                       writes BYTES (half to each stream)
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_handle.h"
#include "app/install_state.h"
#include "app/layout.h"
#include "core/files/fs.h"
#include "core/files/remove_tree.h"
#include "core/json/json.h"
#include "core/json/lookup.h"
#include "core/system/process.h"
#include "launch/game/launch_game.h"
#include "launch/libraries.h"
#include "launch/recording_java.h"
#include "launch/rules.h"
#include "launch/version_document.h"
#include "launch/version_files.h"
#include "support/zip_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
using zl::Json;

// Both documents come from the test data named at build time. Only prepare reads them here; it
// copies them into the benchmark home, where launch reads the copies.
const char* const kVanilla = ZELTO_TEST_DATA_DIR "/gamedir/versions/1.20.1/1.20.1.json";
const char* const kFabric =
    ZELTO_TEST_DATA_DIR "/gamedir/versions/fabric-loader-0.14.21-1.20.1/fabric-loader-0.14.21-1.20.1.json";
// Serves as the version's folder name for both writing and reading, so prepare and launch must use
// the same value.
const char* const kFabricId = "fabric-loader-0.14.21-1.20.1";

// Records when each launch event arrives; nothing leaves the process.
class BenchApp : public zl::AppHandle {
 public:
  BenchApp() {
    // Every service is a closed local port: a launch that found something missing fails at once.
    for (const auto& key : zl::settings_keys()) {
      // The lookup can give null, so it is tested first. Only values that begin with "http" (https
      // included) are replaced; other settings keep their built-in values.
      const std::string* value = zl::get_setting(settings_, key);
      if (value != nullptr && value->rfind("http", 0) == 0)
        (void)zl::set_setting(settings_, key, "http://127.0.0.1:9/");
    }
  }
  // Events are recognised by text inside the payload, so the launcher's wording and its JSON
  // spacing must match these strings. If the start text changes, started_ is no longer updated and
  // the launch times mean nothing.
  void emit(const std::string&, const std::string& payload) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (payload.find("Proceso de Minecraft iniciado") != std::string::npos) started_ = Clock::now();
    if (payload.find("\"stage\":\"exit\"") != std::string::npos) {
      exited_ = true;
      cv_.notify_all();
    }
  }
  void run_on_main_thread(std::function<void()> task) override { task(); }
  void minimize_window(const std::string&) override {}
  const zl::Settings& settings() const override { return settings_; }

  // Call before each further launch: an exit flag left from the previous game would make wait_exit
  // return at once.
  void reset() {
    std::lock_guard<std::mutex> lock(mu_);
    exited_ = false;
  }
  Clock::time_point started() {
    std::lock_guard<std::mutex> lock(mu_);
    return started_;
  }
  bool exited() {
    std::lock_guard<std::mutex> lock(mu_);
    return exited_;
  }
  // Gives false when the time runs out. The flag is tested before sleeping, so an exit that
  // arrived before this call is not missed.
  bool wait_exit(std::chrono::seconds within) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, within, [&] { return exited_; });
  }

 private:
  zl::Settings settings_ = zl::builtin_settings();
  std::mutex mu_;
  std::condition_variable cv_;
  Clock::time_point started_{};
  bool exited_ = false;
};

// Ends the whole process with status 1, so callers need no error path of their own; wrong usage
// gives 2 instead.
[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "launch-bench: %s\n", why.c_str());
  std::exit(1);
}

// Takes the result by value so that its content can be moved out to the caller. Since die never
// returns, value() is reached only on success.
template <class T>
T must(zl::Result<T> r, const char* what) {
  if (!r.ok()) die(std::string(what) + ": " + r.error());
  return std::move(r).value();
}
void must(const zl::Result<void>& r, const char* what) {
  if (!r.ok()) die(std::string(what) + ": " + r.error());
}

// Every mode builds its layout here, which is how launch and flood find what prepare put under the
// same ROOT.
zl::Layout home_layout(const std::filesystem::path& root) {
  return zl::Layout::in_app_data_dir(root / "home/.local/share");
}

// Xorshift output, which deflate cannot shrink, so the archives keep their intended size. The
// state carries on between calls, giving each file different bytes, and must not be zero, or every
// byte would be zero. Eight bytes are added at a time: a size of 20 grows to 24 and is cut back,
// hence the reserve of size + 8.
std::string random_bytes(std::size_t size, std::uint64_t& state) {
  std::string out;
  out.reserve(size + 8);
  while (out.size() < size) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    out.append(reinterpret_cast<const char*>(&state), 8);
  }
  out.resize(size);
  return out;
}

// A file of `size` bytes that takes no room: only its presence is ever tested.
void sized_file(const std::filesystem::path& path, std::uint64_t size) {
  // The file must exist before resize_file can extend it, so an empty one is created and closed
  // first.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).flush();
  std::filesystem::resize_file(path, size);
}

// The temporary stream closes at the end of its statement, so a program started afterwards finds
// the complete text.
void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// entry points into the vector given to placed_libraries and is null for the two JNA jars added
// there by hand. A native library always has an entry, which launch relies on when it dereferences
// the pointer.
struct Library {
  std::filesystem::path jar;
  const zl::LibraryEntry* entry = nullptr;
  bool native = false;
};

// The jars a launch tests for, as the library step finds them; the documents must outlive it.
std::vector<Library> placed_libraries(const zl::Layout& layout, const std::vector<zl::LibraryEntry>& entries) {
  std::vector<Library> out;
  // These two jars are listed at a fixed version whatever the documents say; the loop below skips
  // the documents' own JNA entries, so no second version is added.
  for (const auto& lib : {"jna", "jna-platform"}) {
    out.push_back({layout.libraries_dir() / "net/java/dev/jna" / lib / "5.14.0" / (std::string(lib) + "-5.14.0.jar")});
  }
  for (const zl::LibraryEntry& entry : entries) {
    const auto name = entry.name ? std::optional(entry.name->text) : std::nullopt;
    if (!name || !zl::rules_allow(entry.rules) || name->rfind("net.java.dev.jna:", 0) == 0) continue;
    const bool native = name->find(":natives-") != std::string::npos;
    // The name must end exactly here: a library ending in ":natives-macos" stays, while
    // ":natives-macos-arm64" and ":natives-linux" are dropped.
    if (native && !name->ends_with(":natives-macos")) continue;
    const auto path = zl::library_artifact_path(entry);
    if (!path) continue;
    out.push_back({layout.libraries_dir() / *path, &entry, native});
  }
  return out;
}

int prepare(const std::filesystem::path& root) {
  const zl::Layout layout = home_layout(root);
  std::filesystem::remove_all(root / "home");
  must(zl::create_install_dir(layout), "install dir");
  const auto java = root / "home/jdk/bin/java";
  write_text(java, zl::test::kRecordingJava);
  ::chmod(java.c_str(), 0755);
  // The game ends at once by default; flood rewrites this script to make it produce output.
  write_text(java.parent_path() / "game.sh", "exit 0\n");
  must(zl::write_install_state(layout, "1.0.0", java.string(), "0.14.21", std::nullopt), "installed.json");

  const std::string vanilla_text = must(zl::read_file(kVanilla), "vanilla");
  const std::string fabric_text = must(zl::read_file(kFabric), "fabric");
  write_text(layout.version_json("1.20.1"), vanilla_text);
  sized_file(layout.version_jar("1.20.1"), 23028853);
  write_text(layout.version_json(kFabricId), fabric_text);
  write_text(layout.assets_marker(), "ok");

  const Json vanilla = must(zl::parse_json(vanilla_text), "vanilla");
  const Json fabric = must(zl::parse_json(fabric_text), "fabric");
  // A fixed seed, so each prepare generates the same library bytes.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const std::vector<zl::LibraryEntry> entries =
      zl::collect_libraries(zl::read_version_document(vanilla), zl::read_version_document(fabric));
  for (const Library& lib : placed_libraries(layout, entries)) {
    std::filesystem::create_directories(lib.jar.parent_path());
    if (lib.native) {
      // Like LWJGL's: a manifest, the library, its digest file; here two 1 MiB libraries.
      const std::string stem = lib.jar.stem().string();
      zl::test::write_zip(
          lib.jar,
          {{.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\n"},
           {.name = "macos/x64/org/lwjgl/" + stem + ".dylib", .data = random_bytes(1 << 20, state), .method = 8},
           {.name = "macos/x64/org/lwjgl/" + stem + ".dylib.sha1", .data = std::string(40, 'a')},
           {.name = "macos/x64/org/lwjgl/" + stem + "-extra.dylib",
            .data = random_bytes(1 << 20, state),
            .method = 8}});
    } else if (lib.jar.filename() == "jna-5.14.0.jar") {
      // JNA's jar: the dispatch library of many systems, one of them the one unpacked.
      std::vector<zl::test::ZipItem> items;
      // Ten entries of 163840 bytes make about 1.6 MB of incompressible data.
      for (const char* system : {"darwin-x86-64", "darwin-aarch64", "linux-x86-64", "linux-aarch64", "win32-x86-64",
                                 "win32-x86", "freebsd-x86-64", "sunos-x86-64", "aix-ppc64", "linux-arm"}) {
        items.push_back({.name = std::string("com/sun/jna/") + system + "/libjnidispatch.jnilib",
                         .data = random_bytes(160 << 10, state),
                         .method = 8});
      }
      zl::test::write_zip(lib.jar, items);
    } else {
      // The entry is null only for jna-platform here, as the other JNA jar took the branch above.
      // It and any library whose document gives no size get 400000 bytes.
      const auto size = lib.entry == nullptr || !lib.entry->artifact ? std::nullopt : lib.entry->artifact->size;
      sized_file(lib.jar, size.value_or(400000));
    }
  }
  std::printf("prepared %s\n", layout.install_dir.c_str());
  return 0;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

template <class N>
double mib(N bytes) {
  return static_cast<double>(bytes) / 1048576.0;
}

// Sorts its own copy, leaving the caller's run order alone. An even count averages the middle
// pair: 1, 2, 4, 9 gives 3. Needs at least one value.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Each run times three things in turn: a full launch, the natives step alone, and the floor. The
// entries vector must outlive libraries, which points into it.
int launch(const std::filesystem::path& root, int runs) {
  const zl::Layout layout = home_layout(root);
  auto app = std::make_shared<BenchApp>();
  const Json vanilla = must(zl::read_version_json(layout, "1.20.1"), "vanilla");
  const Json fabric = must(zl::read_version_json(layout, kFabricId), "fabric");
  const std::vector<zl::LibraryEntry> entries =
      zl::collect_libraries(zl::read_version_document(vanilla), zl::read_version_document(fabric));
  const std::vector<Library> libraries = placed_libraries(layout, entries);
  const auto scratch = root / "bsdtar-out";

  std::vector<double> launch_ms, natives_ms, floor_ms;
  std::printf("%4s %12s %12s %14s\n", "run", "launch ms", "natives ms", "unavoidable ms");
  for (int run = 0; run < runs; ++run) {
    app->reset();
    const auto t0 = Clock::now();
    must(zl::launch_game_blocking(app, layout), "launch");
    // Measured to the moment the start event arrived, not to the return of the launch call.
    const double launched = ms(app->started() - t0);
    // Waiting for the game's end keeps its process from disturbing the two timings that follow.
    if (!app->wait_exit(std::chrono::seconds(30))) die("the game did not end");

    // The natives step on its own: emptying the folder and unpacking the archives.
    const auto n0 = Clock::now();
    zl::remove_dir_contents(layout.natives_dir());
    for (const Library& lib : libraries) {
      if (lib.native) zl::extract_natives(lib.jar, layout.natives_dir(), *lib.entry);
    }
    const double natives = ms(Clock::now() - n0);

    // The floor: the two version files read, one status call per library, bsdtar unpacking.
    std::filesystem::remove_all(scratch);
    // The scratch folder is cleared before the clock starts, so deleting the last run's output is
    // not charged to the floor.
    std::filesystem::create_directories(scratch);
    const auto f0 = Clock::now();
    for (const char* id : {"1.20.1", kFabricId}) (void)must(zl::read_version_json(layout, id), "read");
    struct stat st {};
    // Only the cost of the calls matters, so their results are ignored.
    for (const Library& lib : libraries) ::stat(lib.jar.c_str(), &st);
    for (const Library& lib : libraries) {
      if (!lib.native) continue;
      // One process per archive, so the floor includes starting bsdtar each time.
      const auto done = must(
          zl::run_and_wait("bsdtar", {"-xf", lib.jar.string(), "-C", scratch.string()}, zl::Stdio::Null), "bsdtar");
      if (!done.success()) die("bsdtar failed");
    }
    const double floor = ms(Clock::now() - f0);

    std::printf("%4d %12.2f %12.2f %14.2f\n", run + 1, launched, natives, floor);
    launch_ms.push_back(launched);
    natives_ms.push_back(natives);
    floor_ms.push_back(floor);
  }
  // The ratio compares medians rather than taking the median of each run's ratio: 30 ms for launch
  // and 20 ms for the floor print 1.50.
  const double l = median(launch_ms), n = median(natives_ms), f = median(floor_ms);
  std::printf(
      "median over %d runs: launch %.2f ms, natives %.2f ms (%.0f%% of the launch), unavoidable %.2f ms, "
      "launch / unavoidable %.2f (target <= 1.5)\n",
      runs, l, n, 100 * n / l, f, l / f);
  return 0;
}

// Reads the kernel's figure for this process, in KiB. Six characters skip "VmRSS:", and strtol
// passes the blanks and stops before the unit. Gives -1 when the line is absent.
long rss_kib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Compares memory after a quiet launch with the highest sample taken during a noisy one, both in
// this same process. Any mode other than "lines" means unbroken output.
int flood(const std::filesystem::path& root, std::uint64_t bytes, const std::string& mode) {
  const zl::Layout layout = home_layout(root);
  const auto game = root / "home/jdk/bin/game.sh";
  auto app = std::make_shared<BenchApp>();
  // Idle: after one quiet launch, so that what every launch loads is already counted.
  write_text(game, "exit 0\n");
  must(zl::launch_game_blocking(app, layout), "launch");
  if (!app->wait_exit(std::chrono::seconds(30))) die("the game did not end");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long idle = rss_kib();

  // Integer division: 1001 bytes become 500 for each stream.
  const std::uint64_t half = bytes / 2;
  // 99-byte lines, or one endless line.
  const std::string source = mode == "lines" ? "yes " + std::string(98, 'x') : "tr '\\0' x < /dev/zero";
  // Two background pipelines write to standard output and standard error at once, and head ends
  // each endless source at its share. The wait keeps the script alive until both finish, so the
  // exit event comes after all the output.
  write_text(game, "( " + source + " | head -c " + std::to_string(half) + " ) &\n( " + source + " | head -c " +
                       std::to_string(half) + " >&2 ) &\nwait\nexit 0\n");
  // The quiet launch left the exit flag set; without this the sampling loop would stop before its
  // first pass.
  app->reset();
  const auto t0 = Clock::now();
  must(zl::launch_game_blocking(app, layout), "launch");
  long peak = rss_kib();
  // Samples every 10 ms until the exit event and gives up after ten minutes, so a stuck game
  // cannot hang the benchmark.
  while (!app->exited()) {
    peak = std::max(peak, rss_kib());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (Clock::now() - t0 > std::chrono::minutes(10)) die("the game did not end");
  }
  // The pumps may still be draining the pipes after the game's end.
  for (int i = 0; i < 100; ++i) {
    peak = std::max(peak, rss_kib());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::uintmax_t log_bytes = 0;
  // Every entry in the logs folder is added up, whichever launch wrote it.
  for (const auto& e : std::filesystem::directory_iterator(layout.logs_dir())) log_bytes += e.file_size();
  // The memory figures are in KiB and are turned into bytes for mib: idle 51200 and peak 61440
  // print as 50.0, 60.0 and a growth of 10.0.
  std::printf(
      "%s: game wrote %.0f MiB in %.1f s; log %.1f MiB; resident memory idle %.1f MiB, peak %.1f MiB, "
      "growth %.1f MiB (target <= 16)\n",
      mode.c_str(), mib(bytes), ms(Clock::now() - t0) / 1000, mib(log_bytes), mib(idle * 1024), mib(peak * 1024),
      mib((peak - idle) * 1024));
  // Removed so that these logs do not count in the next flood's total.
  std::filesystem::remove_all(layout.logs_dir());
  return 0;
}

}  // namespace

// The argument counts include the program name and the command. Run prepare first on a ROOT, since
// launch and flood expect its home to be there.
int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "prepare" && argc == 3) return prepare(argv[2]);
  if (cmd == "launch" && argc == 4) return launch(argv[2], std::atoi(argv[3]));
  if (cmd == "flood" && argc == 5) return flood(argv[2], std::strtoull(argv[3], nullptr, 10), argv[4]);
  std::fprintf(stderr, "usage: launch-bench prepare ROOT | launch ROOT RUNS | flood ROOT BYTES lines|unbroken\n");
  return 2;
}
