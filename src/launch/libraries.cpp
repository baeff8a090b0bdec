/*
 * Turns a launch's library entries into files on disk and answers the class path. ensure_libraries
 * first obtains the pinned JNA jars, then walks the entries in order: rules and skipped names drop
 * some, native archives are unpacked, and other jars join the class path. A relative path, taken
 * from the entry or built from its Maven name, is tested before it is joined to the library store.
 * One StageDownloads serves the whole run, so its client is reused. A failed download ends the
 * run, while a failure to unpack natives does not.
 */
#include "launch/libraries.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "app/events.h"
#include "core/files/fs.h"
#include "core/text.h"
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
// The closing colon makes the whole artifact name count: "net.java.dev.jna:jna:5.9.0" is skipped,
// while an artifact whose name merely begins with "jna" is not. Without the skip, an entry of
// another JNA version would put a second copy on the class path.
constexpr std::string_view kSkippedNames[] = {"net.java.dev.jna:jna:", "net.java.dev.jna:jna-platform:"};
constexpr std::size_t kEventEvery = 80;

// A path taken from a version file must stay inside the library store.
bool stays_inside(std::string_view relative) {
  // Joining an absolute path with operator/ would discard the library store's folder on the left.
  if (relative.starts_with('/')) return false;
  const auto parts = split_path_components(relative);
  // Whole components are compared, so "a/../b.jar" is refused while "a..b/c.jar" passes.
  return std::find(parts.begin(), parts.end(), "..") == parts.end();
}

std::optional<std::string> inside_or_none(std::optional<std::string> relative) {
  if (relative && !stays_inside(*relative)) return std::nullopt;
  return relative;
}

// The checks of an entry's jar: those of `downloads.artifact`, else those beside the name, where
// some repositories' profiles put them.
FileChecks artifact_checks(const LibraryEntry& entry) {
  // The two sources are not mixed: when `downloads.artifact` exists but gives no sha1, the digest
  // beside the name is not consulted.
  if (entry.artifact) return file_checks_of(entry.artifact->sha1, entry.artifact->size);
  return file_checks_of(entry.sha1, entry.size);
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
  // The checks bear on a new download; a path that already exists is answered without building a
  // client.
  if (!entry_exists(file)) ZL_TRY_VOID(fetch_checked(stage, url, file, checks));
  return file;
}

// A native archive of the current form: a classifier "natives-..." as the name's fourth part. Only
// the x86-64 macOS archive is used, and it never goes on the class path.
Result<void> ensure_native_archive(StageDownloads& stage, const Layout& layout, const LibraryEntry& entry,
                                   std::string_view classifier, const std::filesystem::path& natives_dir) {
  // "natives-macos" passes, while "natives-macos-arm64" fails on "arm" and "natives-linux" on the
  // prefix.
  const bool wanted = classifier.starts_with("natives-macos") && classifier.find("arm") == std::string_view::npos &&
                      classifier.find("x86") == std::string_view::npos;
  if (!wanted) return {};
  const auto relative = library_artifact_path(entry);
  // An entry without a usable path is passed over rather than failing the launch.
  if (!relative) return {};
  ZL_TRY(const auto jar,
         ensure_library_file(stage, layout, *relative, library_artifact_url(stage.settings, entry, *relative),
                             artifact_checks(entry)));
  extract_natives(jar, natives_dir, entry);
  return {};
}

// The legacy form: `natives` maps "osx" to a key of `downloads.classifiers`.
Result<void> ensure_legacy_natives(StageDownloads& stage, const Layout& layout, const LibraryEntry& entry,
                                   const std::filesystem::path& natives_dir) {
  const auto key = entry.natives.find("osx");
  if (key == entry.natives.end()) return {};
  // The key may hold a placeholder: "natives-osx-${arch}" is looked up as "natives-osx-64". A key
  // with no matching archive is passed over without an error.
  const auto archive = entry.classifiers.find(replace_all(key->second, "${arch}", "64"));
  if (archive == entry.classifiers.end()) return {};
  const auto relative = inside_or_none(archive->second.path);
  const auto& url = archive->second.url;
  if (!relative || !url) return {};
  ZL_TRY(const auto file, ensure_library_file(stage, layout, *relative, *url,
                                              file_checks_of(archive->second.sha1, archive->second.size)));
  extract_natives(file, natives_dir, entry);
  return {};
}

}  // namespace

std::vector<LibraryEntry> collect_libraries(const VersionDocument& first, const VersionDocument& second) {
  std::vector<LibraryEntry> entries;
  entries.reserve(first.libraries.size() + second.libraries.size());
  entries.insert(entries.end(), first.libraries.begin(), first.libraries.end());
  entries.insert(entries.end(), second.libraries.begin(), second.libraries.end());
  return entries;
}

std::optional<std::string> library_artifact_path(const LibraryEntry& entry) {
  // A path given by the entry settles the matter: when it is refused, the result is none, with no
  // fallback to the Maven name.
  if (entry.artifact && entry.artifact->path) return inside_or_none(entry.artifact->path);
  if (!entry.name) return std::nullopt;
  const std::vector<std::string>& parts = entry.name->parts;
  if (parts.size() < 3) return std::nullopt;
  const std::string& artifact = parts[1];
  const std::string& version = parts[2];
  const std::string suffix = parts.size() > 3 ? "-" + parts[3] : "";
  std::string group = parts[0];
  // Only the group's dots become folders: "org.ow2.asm:asm:9.6" gives
  // "org/ow2/asm/asm/9.6/asm-9.6.jar", and a fourth part "x" would end it in "asm-9.6-x.jar".
  std::replace(group.begin(), group.end(), '.', '/');
  return inside_or_none(group + "/" + artifact + "/" + version + "/" + artifact + "-" + version + suffix + ".jar");
}

std::string library_artifact_url(const Settings& settings, const LibraryEntry& entry, std::string_view relative_path) {
  if (entry.artifact && entry.artifact->url) return *entry.artifact->url;
  // Base and path are joined as they stand, so the base has to end with its own slash.
  return entry.url.value_or(settings.libraryStoreBase) + std::string(relative_path);
}

Result<std::vector<std::filesystem::path>> ensure_libraries(AppHandle& app, const Layout& layout,
                                                            const std::vector<LibraryEntry>& entries,
                                                            const std::filesystem::path& natives_dir) {
  std::vector<std::filesystem::path> classpath;
  std::set<std::filesystem::path> seen;
  ZL_TRY_VOID(create_dir_all(layout.libraries_dir()));
  StageDownloads stage{app.settings()};

  // JNA goes ahead of the entries, so its jars lead the class path.
  for (const JnaJar& jna : kJnaJars) {
    const std::string artifact(jna.artifact);
    const std::string version(kJnaVersion);
    const std::string relative =
        "net/java/dev/jna/" + artifact + "/" + version + "/" + artifact + "-" + version + ".jar";
    const FileChecks pinned{Digest{DigestAlgorithm::Sha1, std::string(jna.sha1)}, std::nullopt};
    ZL_TRY(auto jar, ensure_library_file(stage, layout, relative,
                                         app.settings().mavenCentralBase + "/maven2/" + relative, pinned));
    // Recording the path here keeps a later entry that resolves to the same file from adding it
    // again.
    seen.insert(jar);
    classpath.push_back(std::move(jar));
  }

  // With no entries the total is still 1, so the first event reads "0/1" instead of "0/0".
  const std::size_t total = std::max<std::size_t>(entries.size(), 1);
  emit_index(app, 0, total);
  for (std::size_t index = 1; index <= entries.size(); ++index) {
    // The index counts skipped entries too. With 200 entries, events go out at 0, 80 and 160; none
    // marks the end.
    if (index % kEventEvery == 0) emit_index(app, index, total);
    const LibraryEntry& entry = entries[index - 1];
    if (!rules_allow(entry.rules)) continue;
    if (!entry.name) continue;
    if (std::any_of(std::begin(kSkippedNames), std::end(kSkippedNames),
                    [&](std::string_view prefix) { return entry.name->text.starts_with(prefix); })) {
      continue;
    }
    const std::vector<std::string>& parts = entry.name->parts;
    // This test comes before the general jar step, which would otherwise put the native archive on
    // the class path.
    if (parts.size() > 3 && parts[3].starts_with("natives-")) {
      ZL_TRY_VOID(ensure_native_archive(stage, layout, entry, parts[3], natives_dir));
      continue;
    }
    if (const auto relative = library_artifact_path(entry)) {
      ZL_TRY(auto jar,
             ensure_library_file(stage, layout, *relative, library_artifact_url(app.settings(), entry, *relative),
                                 artifact_checks(entry)));
      // A jar named by both version files keeps the place of its first appearance.
      if (seen.insert(jar).second) classpath.push_back(std::move(jar));
    }
    // This runs whether or not the entry had a jar, since a legacy entry may carry nothing but
    // native archives.
    ZL_TRY_VOID(ensure_legacy_natives(stage, layout, entry, natives_dir));
  }
  return classpath;
}

}  // namespace zl
