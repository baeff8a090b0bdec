#pragma once
// Fake outside services for a whole install (the runtime API with its release redirect and checksum,
// Fabric's metadata service and Maven, the mod-data server), the runtime archive whose `java` is a
// script standing in for the Fabric installer, and zelto-invoke runs read back as events and answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/digest.h"
#include "core/json/json.h"
#include "support/fake_settings.h"
#include "support/run_capture.h"
#include "support/tar_writer.h"
#include "support/temp_home.h"
#include "support/test_data.h"
#include "support/unprivileged.h"
#include "support/zip_writer.h"

namespace zl::test {

inline const std::string kRuntimePath = "/v3/binary/latest/17/ga/mac/x64/jre/hotspot/normal/eclipse";
// Where the API's redirect leads (relative, resolved against the API's address), and where that
// release address sends the client in turn.
inline const std::string kReleasePath =
    "/github/releases/download/jdk-17.0.9+9/OpenJDK17U-jre_x64_mac_hotspot_17.0.9_9.tar.gz";
inline const std::string kReleaseAssetPath = "/objects/release-asset-17.0.9";
inline const std::string kLoaderListPath = "/v2/versions/loader/1.20.1";
inline const std::string kInstallerListPath = "/v2/versions/installer";
inline const std::string kInstallerPath = "/maven/net/fabricmc/fabric-installer/0.11.2/fabric-installer-0.11.2.jar";
inline const std::string kLoaderVersion = "0.14.21";
inline const std::string kInstallerVersion = "0.11.2";
inline const std::string kJavaInArchive = "jdk-17.0.9+9-jre/Contents/Home/bin/java";
inline const std::string kInstallerJar = "PK\x03\x04 fake fabric installer 0.11.2";

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string hex_digest(DigestAlgorithm algorithm, std::string_view bytes) {
  auto hasher = make_hasher(algorithm);
  hasher_update(*hasher, bytes);
  return hasher_finish_hex(*hasher);
}
inline std::string sha256_hex(std::string_view bytes) { return hex_digest(DigestAlgorithm::Sha256, bytes); }
inline std::string sha1_hex(std::string_view bytes) { return hex_digest(DigestAlgorithm::Sha1, bytes); }

inline std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// A temporary home whose system temporary folder (TMPDIR, where scratch folders go) is its "tmp".
class InstallHome : public TempHome {
 public:
  InstallHome() {
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) old_tmpdir_ = old;
    std::filesystem::create_directories(tmp());
    ::setenv("TMPDIR", tmp().c_str(), 1);
  }
  ~InstallHome() {
    if (old_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  InstallHome(const InstallHome&) = delete;
  InstallHome& operator=(const InstallHome&) = delete;

  std::filesystem::path tmp() const { return path() / "tmp"; }
  std::filesystem::path game() const { return install_dir() / "game"; }
  std::filesystem::path mods() const { return game() / "mods"; }
  std::filesystem::path java17() const { return install_dir() / "runtime/java17"; }
  std::filesystem::path installed_java() const { return java17() / kJavaInArchive; }

  // The scratch folders left in TMPDIR.
  std::vector<std::filesystem::path> scratch_dirs() const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(tmp())) out.push_back(e.path());
    return out;
  }
  // The arguments the installer stand-in was called with, one per line; none when it never ran.
  std::optional<std::vector<std::string>> installer_args() const {
    if (!std::filesystem::exists(path() / "installer-args")) return std::nullopt;
    std::vector<std::string> lines;
    std::istringstream in(read_bytes(path() / "installer-args"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::optional<std::string> old_tmpdir_;
};

enum class InstallerEnd { Success, ExitOne, Killed };

// A shell word that stands for `text` exactly.
inline std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The runtime's `java`: records how it was called (in $HOME), accepts only the Fabric installer's
// command line, and writes the real loader profile into the game directory as the installer does.
// The profile's bytes are in the script: it may run as a user who cannot read the checkout.
inline std::string java_script(InstallerEnd end) {
  std::string script =
      "#!/bin/sh\n"
      "printf '%s\\n' \"$@\" >\"$HOME/installer-args\"\n"
      "game=\"$HOME/.local/share/Zelto Launcher/game\"\n"
      "[ \"$#\" -eq 10 ] && [ \"$1\" = -jar ] && [ \"$3\" = client ] && [ \"$4\" = -mcversion ] &&\n"
      "  [ \"$5\" = 1.20.1 ] && [ \"$6\" = -loader ] && [ \"$7\" = " +
      kLoaderVersion +
      " ] && [ \"$8\" = -dir ] &&\n"
      "  [ \"$9\" = \"$game\" ] && [ \"${10}\" = -noprofile ] || exit 3\n"
      "case \"$2\" in \"$TMPDIR\"/orvik-launcher-*/fabric-installer-" +
      kInstallerVersion +
      ".jar) ;; *) exit 4 ;; esac\n"
      "cp \"$2\" \"$HOME/installer-run.jar\" || exit 5\n"
      "dir=\"$game/versions/fabric-loader-$7-1.20.1\"\n"
      "mkdir -p \"$dir\" && printf '%s' " +
      shell_quoted(test_data_text(kFabricFile)) + " >\"$dir/fabric-loader-$7-1.20.1.json\" || exit 6\n";
  if (end == InstallerEnd::ExitOne) script += "exit 1\n";
  if (end == InstallerEnd::Killed) script += "kill -9 $$\n";
  return script;
}

// The macOS layout of the runtime archive, with a symbolic link inside it.
inline std::vector<TarItem> runtime_tree(InstallerEnd end = InstallerEnd::Success) {
  return {
      {.name = "jdk-17.0.9+9-jre/", .type = TarType::Directory, .mode = 0755},
      {.name = "jdk-17.0.9+9-jre/Contents/Home/lib/libjli.dylib", .data = "dylib", .mode = 0644},
      {.name = "jdk-17.0.9+9-jre/Contents/MacOS/libjli.dylib",
       .type = TarType::Symlink,
       .mode = 0777,
       .link = "../Home/lib/libjli.dylib"},
      {.name = "jdk-17.0.9+9-jre/Contents/Home/release", .data = "JAVA_VERSION=\"17.0.9\"\n"},
      {.name = kJavaInArchive, .data = java_script(end), .mode = 0755},
  };
}

inline std::string loader_list(const std::string& version = kLoaderVersion) {
  Json meta = test_data_json(kLoaderMetaFile);
  Json first = {{"loader",
                 {{"separator", "."},
                  {"build", 21},
                  {"maven", "net.fabricmc:fabric-loader:" + version},
                  {"version", version},
                  {"stable", true}}},
                {"intermediary", {{"maven", "net.fabricmc:intermediary:1.20.1"}, {"version", "1.20.1"}}},
                {"launcherMeta", meta}};
  Json older = first;
  older["loader"]["version"] = "0.14.20";
  return write_json(Json::array({first, older}));
}

inline std::string installer_list(const FakeServer& server) {
  return write_json(
      Json::array({Json{{"url", server.url(kInstallerPath)},
                        {"maven", "net.fabricmc:fabric-installer:" + kInstallerVersion},
                        {"version", kInstallerVersion},
                        {"stable", true}},
                   Json{{"url", server.url("/maven/net/fabricmc/fabric-installer/0.11.1/fabric-installer-0.11.1.jar")},
                        {"version", "0.11.1"},
                        {"stable", false}}}));
}

struct ModFile {
  std::string path;  // on the mod-data server
  std::string bytes;
};

// One fake server playing every outside service of an install.
struct InstallServices {
  FakeServer server;
  std::string runtime_archive = make_tar(runtime_tree());

  InstallServices() { serve_all(); }

  std::string url(const std::string& path) const { return server.url(path); }

  // The API redirects to the release address, which redirects to the asset; the checksum file sits
  // beside the release address.
  void serve_runtime(const std::string& archive, const std::optional<std::string>& checksum = std::nullopt) {
    runtime_archive = archive;
    server.route(kRuntimePath, FakeReply::redirect(kReleasePath, 307));
    server.route(kReleasePath, FakeReply::redirect(url(kReleaseAssetPath), 302));
    server.route(kReleaseAssetPath, FakeReply::text(200, archive, "application/octet-stream"));
    const std::string text =
        checksum.value_or(sha256_hex(archive) + "  OpenJDK17U-jre_x64_mac_hotspot_17.0.9_9.tar.gz\n");
    server.route(kReleasePath + ".sha256.txt", FakeReply::text(200, text));
  }

  void serve_installer(const std::string& jar, const std::optional<std::string>& checksum = std::nullopt) {
    server.route(kInstallerPath, FakeReply::text(200, jar, "application/java-archive"));
    server.route(kInstallerPath + ".sha1", FakeReply::text(200, checksum.value_or(sha1_hex(jar))));
  }

  void serve(const ModFile& file) {
    server.route(file.path, FakeReply::text(200, file.bytes, "application/octet-stream"));
  }

  void serve_all() {
    serve_runtime(runtime_archive);
    server.route(kLoaderListPath, FakeReply::json(200, loader_list()));
    server.route(kInstallerListPath, FakeReply::json(200, installer_list(server)));
    serve_installer(kInstallerJar);
  }

  std::filesystem::path settings_file(const std::filesystem::path& dir) const {
    auto file = dir / "settings.json";
    write_settings_file(file, fake_settings(server));
    return file;
  }
};

// One line per event, "<stage> <progress> <message>", with the events a download sends between its
// first and its last left out (how many depends on the machine's speed).
struct InstallRun {
  std::vector<std::string> events;
  std::optional<Json> ok;
  std::optional<std::string> err;
  std::string out;
};

inline std::string event_line(const Json& payload) {
  const Json& p = payload["progress"];
  char number[32] = "null";
  if (p.is_number()) std::snprintf(number, sizeof number, "%g", p.get<double>());
  return payload["stage"].get<std::string>() + " " + number + " " + payload["message"].get<std::string>();
}

inline InstallRun parse_run(const std::string& out) {
  InstallRun run;
  run.out = out;
  std::vector<Json> payloads;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    auto v = parse_json(line);
    if (!v.ok() || !v->is_object()) continue;  // what the installer printed
    if (v->contains("event")) {
      if ((*v)["event"] == "install-progress") payloads.push_back((*v)["payload"]);
    } else if (v->contains("ok")) {
      run.ok = (*v)["ok"];
    } else if (v->contains("err")) {
      run.err = (*v)["err"].get<std::string>();
    }
  }
  const auto same_run = [&](std::size_t a, std::size_t b) {
    return payloads[a]["stage"] == payloads[b]["stage"] && payloads[a]["message"] == payloads[b]["message"];
  };
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    const bool inside = i > 0 && i + 1 < payloads.size() && same_run(i - 1, i) && same_run(i, i + 1);
    if (!inside) run.events.push_back(event_line(payloads[i]));
  }
  return run;
}

inline InstallRun invoke_install(const std::filesystem::path& settings, const std::string& args) {
  return parse_run(run_capture({ZELTO_INVOKE_PATH, "--settings", settings.string(), "install_base", args}).out);
}

// The same as an ordinary user (see support/unprivileged.h), who must be able to read the settings;
// fails, saying why, when that user cannot run it.
inline Result<InstallRun> invoke_install_unprivileged(const std::filesystem::path& settings, const std::string& args) {
  ZL_TRY_VOID(check_unprivileged_access(settings, R_OK));
  ZL_TRY(const Captured captured,
         run_capture_unprivileged({ZELTO_INVOKE_PATH, "--settings", settings.string(), "install_base", args}));
  return parse_run(captured.out);
}

inline std::string install_args(const Json& manifest, bool force_clean = false) {
  return write_json(Json{{"manifest", manifest}, {"forceClean", force_clean}});
}

}  // namespace zl::test
