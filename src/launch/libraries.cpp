#include "launch/libraries.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "app/events.h"
#include "core/files/fs.h"
#include "core/json/lookup.h"
#include "launch/rules.h"
#include "launch/stage_downloads.h"

namespace zl {
namespace {

constexpr std::string_view kJnaVersion = "5.14.0";

// JNA's jars come from Maven Central, not from the version files, so their digests are pinned here.
struct JnaJar {
  std::string_view artifact;
  std::string_view sha1;
};
constexpr JnaJar kJnaJars[] = {
    {"jna", "67bf3eaea4f0718cb376a181a629e5f88fa1c9dd"},
    {"jna-platform", "28934d48aed814f11e4c584da55c49fa7032b31b"},
};
constexpr std::string_view kSkippedNames[] = {"net.java.dev.jna:jna:", "net.java.dev.jna:jna-platform:"};
constexpr std::size_t kEventEvery = 80;

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// A path taken from a version file must stay inside the library store.
bool stays_inside(std::string_view relative) {
  if (relative.starts_with('/')) return false;
  const std::vector<std::string> parts = split(relative, '/');
  return std::none_of(parts.begin(), parts.end(), [](const std::string& part) { return part == ".."; });
}

std::optional<std::string> inside_or_none(std::optional<std::string> relative) {
  if (relative && !stays_inside(*relative)) return std::nullopt;
  return relative;
}

// The object that describes the jar of an entry (its sha1 and size): `downloads.artifact`, else
// the entry itself, where some repositories' profiles put them.
const Json& artifact_description(const Json& entry) {
  const Json* downloads = object_at(entry, "downloads");
  const Json* artifact = downloads == nullptr ? nullptr : object_at(*downloads, "artifact");
  return artifact == nullptr ? entry : *artifact;
}

void emit_index(AppHandle& app, std::size_t index, std::size_t total) {
  emit_launch_progress(app, "libraries",
                       "Verificando librerias " + std::to_string(index) + "/" + std::to_string(total));
}

// The file under the library store, fetched when missing; it exists once this succeeds.
Result<std::filesystem::path> ensure_library_file(StageDownloads& stage, const Layout& layout,
                                                  const std::string& relative, const std::string& url,
                                                  const FileChecks& checks) {
  std::filesystem::path file = layout.libraries_dir() / relative;
  if (!entry_exists(file)) ZL_TRY_VOID(fetch_checked(stage, url, file, checks));
  return file;
}

// A native archive of the current form: a classifier "natives-..." as the name's fourth part. Only
// the x86-64 macOS archive is used, and it never goes on the class path.
Result<void> ensure_native_archive(StageDownloads& stage, const Layout& layout, const Json& entry,
                                   std::string_view classifier, const std::filesystem::path& natives_dir) {
  const bool wanted = classifier.starts_with("natives-macos") && classifier.find("arm") == std::string_view::npos &&
                      classifier.find("x86") == std::string_view::npos;
  if (!wanted) return {};
  const auto relative = library_artifact_path(entry);
  if (!relative) return {};
  ZL_TRY(const auto jar,
         ensure_library_file(stage, layout, *relative, library_artifact_url(stage.settings, entry, *relative),
                             file_checks_at(artifact_description(entry))));
  extract_natives(jar, natives_dir, entry);
  return {};
}

// The legacy form: `natives` maps "osx" to a key of `downloads.classifiers`.
Result<void> ensure_legacy_natives(StageDownloads& stage, const Layout& layout, const Json& entry,
                                   const std::filesystem::path& natives_dir) {
  const Json* natives = object_at(entry, "natives");
  const auto key = natives == nullptr ? std::nullopt : text_at(*natives, "osx");
  if (!key) return {};
  const Json* downloads = object_at(entry, "downloads");
  const Json* classifiers = downloads == nullptr ? nullptr : object_at(*downloads, "classifiers");
  const Json* archive = classifiers == nullptr ? nullptr : value_at(*classifiers, replace_all(*key, "${arch}", "64"));
  if (archive == nullptr) return {};
  const auto relative = inside_or_none(text_at(*archive, "path"));
  const auto url = text_at(*archive, "url");
  if (!relative || !url) return {};
  ZL_TRY(const auto file, ensure_library_file(stage, layout, *relative, *url, file_checks_at(*archive)));
  extract_natives(file, natives_dir, entry);
  return {};
}

}  // namespace

std::vector<Json> collect_libraries(const Json& first, const Json& second) {
  std::vector<Json> entries;
  for (const Json* file : {&first, &second}) {
    if (const Json* list = list_at(*file, "libraries")) entries.insert(entries.end(), list->begin(), list->end());
  }
  return entries;
}

std::optional<std::string> library_artifact_path(const Json& entry) {
  if (auto path = text_at_pointer(entry, "/downloads/artifact/path")) return inside_or_none(std::move(path));
  const auto name = text_at(entry, "name");
  if (!name) return std::nullopt;
  const std::vector<std::string> parts = split(*name, ':');
  if (parts.size() < 3) return std::nullopt;
  const std::string& artifact = parts[1];
  const std::string& version = parts[2];
  const std::string suffix = parts.size() > 3 ? "-" + parts[3] : "";
  std::string group = parts[0];
  std::replace(group.begin(), group.end(), '.', '/');
  return inside_or_none(group + "/" + artifact + "/" + version + "/" + artifact + "-" + version + suffix + ".jar");
}

std::string library_artifact_url(const Settings& settings, const Json& entry, std::string_view relative_path) {
  if (auto url = text_at_pointer(entry, "/downloads/artifact/url")) return *url;
  return text_at(entry, "url").value_or(settings.libraryStoreBase) + std::string(relative_path);
}

Result<std::vector<std::filesystem::path>> ensure_libraries(AppHandle& app, const Layout& layout,
                                                            const std::vector<Json>& entries,
                                                            const std::filesystem::path& natives_dir) {
  std::vector<std::filesystem::path> classpath;
  std::set<std::filesystem::path> seen;
  ZL_TRY_VOID(create_dir_all(layout.libraries_dir()));
  StageDownloads stage{app.settings()};

  for (const JnaJar& jna : kJnaJars) {
    const std::string artifact(jna.artifact);
    const std::string version(kJnaVersion);
    const std::string relative =
        "net/java/dev/jna/" + artifact + "/" + version + "/" + artifact + "-" + version + ".jar";
    const FileChecks pinned{Digest{DigestAlgorithm::Sha1, std::string(jna.sha1)}, std::nullopt};
    ZL_TRY(auto jar, ensure_library_file(stage, layout, relative,
                                         app.settings().mavenCentralBase + "/maven2/" + relative, pinned));
    seen.insert(jar);
    classpath.push_back(std::move(jar));
  }

  const std::size_t total = std::max<std::size_t>(entries.size(), 1);
  emit_index(app, 0, total);
  for (std::size_t index = 1; index <= entries.size(); ++index) {
    if (index % kEventEvery == 0) emit_index(app, index, total);
    const Json& entry = entries[index - 1];
    if (!rules_allow(entry)) continue;
    const auto name = text_at(entry, "name");
    if (!name) continue;
    if (std::any_of(std::begin(kSkippedNames), std::end(kSkippedNames),
                    [&](std::string_view prefix) { return name->starts_with(prefix); })) {
      continue;
    }
    const std::vector<std::string> parts = split(*name, ':');
    if (parts.size() > 3 && parts[3].starts_with("natives-")) {
      ZL_TRY_VOID(ensure_native_archive(stage, layout, entry, parts[3], natives_dir));
      continue;
    }
    if (const auto relative = library_artifact_path(entry)) {
      ZL_TRY(auto jar,
             ensure_library_file(stage, layout, *relative, library_artifact_url(app.settings(), entry, *relative),
                                 file_checks_at(artifact_description(entry))));
      if (seen.insert(jar).second) classpath.push_back(std::move(jar));
    }
    ZL_TRY_VOID(ensure_legacy_natives(stage, layout, entry, natives_dir));
  }
  return classpath;
}

}  // namespace zl
