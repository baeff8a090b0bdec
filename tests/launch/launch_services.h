#pragma once
// A whole launch on this machine: a local server playing the version manifest, the version file,
// the client jar, the asset index and objects, the library store and the Fabric repository, with
// the real version files rewritten to point at it; an installed home (installed.json, the Fabric
// version folder, JNA's jars in place, a recording script as Java); and zelto-invoke runs read line
// by line against a deadline.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/install_state.h"
#include "app/layout.h"
#include "app/profile.h"
#include "core/files/digest.h"
#include "core/files/fs.h"
#include "core/json/json.h"
#include "core/json/lookup.h"
#include "core/system/process.h"
#include "launch/rules.h"
#include "library_entries.h"
#include "recording_java.h"
#include "served_files.h"
#include "support/fake_settings.h"
#include "support/temp_home.h"
#include "support/test_data.h"
#include "support/zip_writer.h"

namespace zl::test {

// A file's content, or "" when it cannot be read.
inline std::string content_of(const std::filesystem::path& path) {
  auto text = read_file(path);
  return text.ok() ? *text : std::string();
}

inline const char* const kLoaderVersion = "0.14.21";
inline const char* const kFabricVersionId = "fabric-loader-0.14.21-1.20.1";
inline const char* const kFabricMainClass = "net.fabricmc.loader.impl.launch.knot.KnotClient";
inline const char* const kManifestPath = "/mc/game/version_manifest_v2.json";
inline const char* const kVersionFilePath = "/v1/packages/1.20.1.json";
inline const char* const kClientJarPath = "/v1/objects/client.jar";
inline const char* const kAssetIndexPath = "/v1/packages/5.json";
// An extra JVM template that names the session: the log must still not show the token.
inline const char* const kSessionTemplate = "-Dzelto.session=${auth_session}";

// What the game does once the recording script has checked its command line (shell text).
inline const char* const kGamePrintsAndExits = "echo 'game out'\necho 'game err' >&2\nexit 0\n";
inline const char* const kGamePrintsAndWaits = "echo 'game out'\necho 'game err' >&2\nexec sleep 120\n";

// One zelto-invoke run, its output read line by line as it comes.
class Invocation {
 public:
  explicit Invocation(const std::vector<std::string>& args) {
    auto child = spawn_process(SpawnOptions{
        .program = ZELTO_INVOKE_PATH, .args = args, .stdin_from = StdinFrom::Null, .stdout_to = OutputTo::Pipe});
    if (!child.ok()) return;
    pid_ = child->pid;
    out_ = std::move(child->stdout_read);
  }
  ~Invocation() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      (void)wait_child(pid_);
    }
  }
  Invocation(const Invocation&) = delete;
  Invocation& operator=(const Invocation&) = delete;

  // Reads until a line satisfies `done` (true) or the output ends or `within` passes (false).
  bool read_until(const std::function<bool(const std::string&)>& done, std::chrono::seconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (std::size_t i = 0;; ++i) {
      while (i >= lines_.size()) {
        if (!read_more(deadline)) return false;
      }
      if (done(lines_[i])) return true;
    }
  }
  // Reads to the end of the output (zelto-invoke has exited); false when `within` passes first.
  bool read_to_end(std::chrono::seconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (read_more(deadline)) {
    }
    return ended_;
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  bool read_more(std::chrono::steady_clock::time_point deadline) {
    if (ended_ || !out_.valid()) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{out_.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[65536];
    const auto n = read_some(out_.get(), buf, sizeof buf);
    if (!n.ok() || *n == 0) {
      ended_ = true;
      return false;
    }
    partial_.append(buf, *n);
    for (std::size_t lf; (lf = partial_.find('\n')) != std::string::npos; partial_.erase(0, lf + 1)) {
      lines_.push_back(partial_.substr(0, lf));
    }
    return true;
  }

  pid_t pid_ = -1;
  Fd out_;
  std::string partial_;
  std::vector<std::string> lines_;
  bool ended_ = false;
};

// "stage: message" for a launch-progress event, "ok: <json>" / "err: <text>" for an answer.
inline std::string summary(const std::string& line) {
  auto parsed = parse_json(line);
  if (!parsed.ok()) return "unreadable: " + line;
  const Json& v = *parsed;
  if (const Json* payload = value_at(v, "payload")) {
    return text_at(*payload, "stage").value_or("?") + ": " + text_at(*payload, "message").value_or("?");
  }
  if (const Json* ok = value_at(v, "ok")) return "ok: " + write_json(*ok);
  return "err: " + text_at(v, "err").value_or("?");
}

// The log path that the launch announced.
inline std::string announced_log(const std::vector<std::string>& lines) {
  const std::string head = "launch: Lanzando Minecraft (log: ";
  for (const auto& line : lines) {
    const std::string s = summary(line);
    if (s.rfind(head, 0) == 0 && s.back() == ')') return s.substr(head.size(), s.size() - head.size() - 1);
  }
  return "";
}

inline std::function<bool(const std::string&)> line_is(const std::string& wanted) {
  return [wanted](const std::string& line) { return summary(line) == wanted; };
}

// The launch's own events and the answers, without the counted "assets" and "libraries" events
// that the file steps send in between.
inline std::vector<std::string> outline(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    const std::string s = summary(line);
    if (s.rfind("assets: ", 0) == 0) continue;
    if (s.rfind("libraries: ", 0) == 0 && s != "libraries: Verificando librerias") continue;
    out.push_back(s);
  }
  return out;
}

class LaunchServices {
 public:
  LaunchServices() : server_(FakeServerOptions{.requests_per_connection = 1000}), layout_(home_.layout()) {
    settings_file_ = home_.path() / "settings.json";
    write_settings_file(settings_file_, fake_settings(server_));
    serve_assets();
    serve_version_files();
    install();
  }
  ~LaunchServices() {
    // A game the test left running belongs to no process of the test any more.
    auto pid = read_file(java_dir() / "game.pid");
    if (pid.ok() && !pid->empty()) ::kill(std::stoi(*pid), SIGKILL);
  }
  LaunchServices(const LaunchServices&) = delete;
  LaunchServices& operator=(const LaunchServices&) = delete;

  FakeServer& server() { return server_; }
  const Layout& layout() const { return layout_; }
  const std::filesystem::path& home() const { return home_.path(); }
  std::filesystem::path java_dir() const { return home_.path() / "jdk/bin"; }
  std::filesystem::path java() const { return java_dir() / "java"; }

  // Paths a first launch fetches, each exactly once, and paths it must never ask for.
  const std::vector<std::string>& fetched_paths() const { return fetched_; }
  const std::vector<std::string>& refused_paths() const { return refused_; }
  // The dynamic libraries that the macOS native archives hold.
  const std::vector<std::string>& native_files() const { return natives_; }
  std::string premium_token() const { return "tok.SECRET-4f2a9c.sig"; }

  void set_game(const std::string& shell) { write_bytes(java_dir() / "game.sh", shell); }

  void write_premium_profile() {
    LauncherProfile p;
    p.mode = "premium";
    p.username = "Ana María";
    p.uuid = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    p.accessToken = premium_token();
    ASSERT_TRUE(write_profile(layout_, p).ok());
  }

  // zelto-invoke with the fake settings and the given commands ("launch_game", "{}", "--", ...).
  std::vector<std::string> invoke_args(int linger_ms, const std::vector<std::string>& commands) const {
    std::vector<std::string> args = {"--settings", settings_file_.string(), "--linger-ms", std::to_string(linger_ms)};
    args.insert(args.end(), commands.begin(), commands.end());
    return args;
  }

  std::vector<std::string> recorded_args() const {
    std::vector<std::string> out;
    const std::string text = content_of(java_dir() / "args");
    for (std::size_t at = 0, nul; (nul = text.find('\0', at)) != std::string::npos; at = nul + 1) {
      out.push_back(text.substr(at, nul - at));
    }
    return out;
  }
  std::string recorded(const std::string& name) const {
    std::string text = content_of(java_dir() / name);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // The launch log's lines once it holds at least `count` of them (the pumps may still be
  // writing when the game's end is reported); whatever it holds when `within` passes.
  static std::vector<std::string> log_lines(const std::string& path, std::size_t count,
                                            std::chrono::seconds within = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    std::vector<std::string> lines;
    do {
      lines.clear();
      std::ifstream in(path, std::ios::binary);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return lines;
  }

 private:
  void serve(const std::string& path, const std::string& body) {
    test::serve(server_, path, body);
    fetched_.push_back(path);
  }

  void serve_assets() {
    // A handful of the real index's names, each with content of its own: hash and size are what
    // is served.
    const Json real = test_data_json(kAssetIndexFile);
    Json index = {{"objects", Json::object()}};
    int taken = 0;
    for (const auto& item : real.at("objects").items()) {
      if (++taken > 6) break;
      const std::string& name = item.key();
      const std::string body = "asset " + name;
      const std::string hash = sha1_of(body);
      index["objects"][name] = {{"hash", hash}, {"size", body.size()}};
      serve("/" + hash.substr(0, 2) + "/" + hash, body);
    }
    index_body_ = write_json(index);
    serve(kAssetIndexPath, index_body_);
  }

  // A served file and what the version file must say of it.
  void describe(Json& artifact, const std::string& path, const std::string& body) {
    artifact["url"] = server_.url(path);
    artifact["sha1"] = sha1_of(body);
    artifact["size"] = body.size();
  }

  void serve_version_files() {
    Json vanilla = test_data_json(kVanillaFile);
    const std::string client = "client jar of 1.20.1";
    describe(vanilla["downloads"]["client"], kClientJarPath, client);
    serve(kClientJarPath, client);
    describe(vanilla["assetIndex"], kAssetIndexPath, index_body_);
    for (Json& lib : vanilla["libraries"]) {
      const std::string name = lib["name"];
      Json& artifact = lib["downloads"]["artifact"];
      const std::string path = "/" + artifact["path"].get<std::string>();
      std::string body = "jar " + name;
      const std::string macos_suffix = ":natives-macos";
      const bool macos = name.size() > macos_suffix.size() &&
                         name.compare(name.size() - macos_suffix.size(), macos_suffix.size(), macos_suffix) == 0;
      if (macos) {
        // natives-macos only: the arm64 and other systems' archives are never fetched.
        const std::string lib_name = "lib" + name.substr(10, name.find(':', 10) - 10) + ".dylib";
        body = make_zip({{.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\n"},
                         {.name = "macos/x64/org/lwjgl/" + lib_name, .data = "dylib " + name}});
        natives_.push_back(lib_name);
      }
      const bool other_natives = name.find(":natives-") != std::string::npos && !macos;
      const bool own_jna = name.rfind("net.java.dev.jna:", 0) == 0;
      describe(artifact, path, body);
      if (other_natives || own_jna || !rules_allow(library_entry(lib).rules)) {
        refused_.push_back(path);
        test::serve(server_, path, body);
      } else {
        serve(path, body);
      }
    }
    vanilla_body_ = write_json(vanilla);
    serve(kVersionFilePath, vanilla_body_);

    for (const char* artifact : {"jna", "jna-platform"}) {
      refused_.push_back(std::string("/maven2/net/java/dev/jna/") + artifact + "/5.14.0/" + artifact + "-5.14.0.jar");
    }

    Json manifest = test_data_json(kVersionManifestFile);
    for (Json& v : manifest["versions"]) {
      if (v["id"] == "1.20.1") {
        v["url"] = server_.url(kVersionFilePath);
        v["sha1"] = sha1_of(vanilla_body_);
      }
    }
    serve(kManifestPath, write_json(manifest));

    fabric_ = test_data_json(kFabricFile);
    for (Json& lib : fabric_["libraries"]) {
      lib["url"] = server_.url("/fabric-maven/");
      const std::string name = lib["name"];
      // group:artifact:version as a Maven path.
      const auto a = name.find(':');
      const auto b = name.find(':', a + 1);
      std::string group = name.substr(0, a);
      for (char& c : group) c = c == '.' ? '/' : c;
      const std::string artifact = name.substr(a + 1, b - a - 1);
      const std::string version = name.substr(b + 1);
      serve("/fabric-maven/" + group + "/" + artifact + "/" + version + "/" + artifact + "-" + version + ".jar",
            "jar " + name);
    }
    fabric_["arguments"]["jvm"].push_back(kSessionTemplate);
  }

  void install() {
    ASSERT_TRUE(create_install_dir(layout_).ok());
    ASSERT_TRUE(write_install_state(layout_, "1.0.0", java().string(), kLoaderVersion, std::nullopt).ok());
    write_bytes(layout_.version_json(kFabricVersionId), write_json_pretty(fabric_));
    // JNA 5.14.0 is checked against the real jars' digests: present jars are not fetched.
    const std::string jna_dir = "net/java/dev/jna/";
    std::filesystem::create_directories(layout_.libraries_dir() / (jna_dir + "jna/5.14.0"));
    std::filesystem::create_directories(layout_.libraries_dir() / (jna_dir + "jna-platform/5.14.0"));
    write_zip(layout_.libraries_dir() / (jna_dir + "jna/5.14.0/jna-5.14.0.jar"),
              {{.name = "com/sun/jna/darwin-aarch64/libjnidispatch.jnilib", .data = "arm64 dispatch"},
               {.name = "com/sun/jna/darwin-x86-64/libjnidispatch.jnilib", .data = "x86-64 dispatch"}});
    write_zip(layout_.libraries_dir() / (jna_dir + "jna-platform/5.14.0/jna-platform-5.14.0.jar"),
              {{.name = "com/sun/jna/platform/win32/Kernel32.class", .data = "class"}});
    write_bytes(java(), kRecordingJava);
    ::chmod(java().c_str(), 0755);
    set_game(kGamePrintsAndExits);
  }

  TempHome home_;
  FakeServer server_;
  Layout layout_;
  std::filesystem::path settings_file_;
  std::string index_body_;
  std::string vanilla_body_;
  Json fabric_;
  std::vector<std::string> fetched_;
  std::vector<std::string> refused_;
  std::vector<std::string> natives_;
};

}  // namespace zl::test
