/*
 * Turns version ids into files on disk and downloads what is absent. ensure_version takes a short
 * path when both the JSON and the jar exist; otherwise it goes from the manifest to one entry,
 * from the entry to the version file, stores that file, and takes the jar's address from it. The
 * remaining public functions work from the disk alone. ensure_version and the two resolve
 * functions pass names through is_plain_name before joining them into a path; read_version_json
 * takes its id as given.
 */
#include "launch/version_files.h"

#include <dirent.h>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "core/files/digest.h"
#include "core/files/fs.h"
#include "core/json/lookup.h"
#include "core/net/fetch.h"
#include "core/net/http.h"
#include "core/text.h"
#include "launch/stage_downloads.h"

namespace zl {
namespace {

// Appended directly to settings.versionManifestBase, so the separating slash is part of this
// constant.
constexpr std::string_view kManifestPath = "/mc/game/version_manifest_v2.json";
constexpr std::string_view kFabricPrefix = "fabric-loader-";
constexpr std::string_view kFabricSuffix = "-1.20.1";
constexpr const char* kVersionNotFound = "No se encontro la version";
constexpr const char* kFabricNotFound = "No se encontro la version de Fabric";

// Closes the directory on every return path of its user. unique_ptr does not call its deleter for
// a null pointer, so a failed opendir never reaches closedir.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The address and digest that the version manifest gives for `id`: its first element of that id.
struct ManifestEntry {
  std::string url;
  // Empty when the manifest gives no text here; fetch_version_file then skips the digest check.
  std::optional<std::string> sha1;
};

Result<ManifestEntry> find_manifest_entry(const Json& manifest, std::string_view id) {
  const Json* versions = list_at(manifest, "versions");
  if (versions == nullptr) return fail(kVersionNotFound);
  for (const Json& version : *versions) {
    // An element without a text id compares unequal to every id and is passed over.
    if (text_at(version, "id") != id) continue;
    auto url = text_at(version, "url");
    // The first match decides: without an address the search fails here and does not go on to a
    // later element with the same id.
    if (!url) return fail(kVersionNotFound);
    return ManifestEntry{std::move(*url), text_at(version, "sha1")};
  }
  return fail(kVersionNotFound);
}

// The version file as the server sends it, whatever the status; checked against the manifest's
// digest when it gives one, so neither a damaged file nor an error page is ever stored.
Result<Json> fetch_version_file(const Settings& settings, const ManifestEntry& entry,
                                const std::filesystem::path& json_path) {
  ZL_TRY(const HttpResponse res, http_request(http_trust(settings), HttpRequest{"GET", entry.url, {}, std::nullopt},
                                              HttpOptions{std::chrono::seconds(30), {}}));
  // With body_error set no digest is computed, so the caller gets what decode_json_body makes of
  // the response, not a mismatch text.
  if (entry.sha1 && !res.body_error) {
    ZL_TRY(Hasher hasher, make_hasher(DigestAlgorithm::Sha1));
    hasher_update(hasher, res.body);
    const std::string actual = hasher_finish_hex(hasher);
    // The digest is taken over the body as received, before any parsing. Nothing is written here;
    // json_path only goes into the mismatch text.
    if (!hex_equal(actual, *entry.sha1)) {
      return fail(describe_mismatch(DownloadMismatch{json_path, DigestAlgorithm::Sha1, *entry.sha1, actual}));
    }
  }
  return decode_json_body(res);
}

}  // namespace

Result<Json> ensure_version(const Settings& settings, const Layout& layout, std::string_view id) {
  // The id names a folder and its files: one that is not a single name is no version.
  if (!is_plain_name(id)) return fail(kVersionNotFound);
  const std::filesystem::path json_path = layout.version_json(id);
  const std::filesystem::path jar_path = layout.version_jar(id);
  // Both files are needed for the short path. When only the jar is missing, the manifest and the
  // version file are still fetched again and the JSON is replaced.
  if (entry_exists(json_path) && entry_exists(jar_path)) return read_version_json(layout, id);

  ZL_TRY_VOID(create_dir_all(layout.version_dir(id)));
  ZL_TRY(const Json manifest,
         fetch_json_value(http_trust(settings), settings.versionManifestBase + std::string(kManifestPath)));
  ZL_TRY(const ManifestEntry entry, find_manifest_entry(manifest, id));
  ZL_TRY(Json version, fetch_version_file(settings, entry, json_path));
  // The JSON is written out anew from the parsed value, so its bytes need not match the manifest's
  // digest. It is stored before the jar is fetched: if that download fails, the JSON stays and the
  // missing jar sends the next call through the whole path again.
  ZL_TRY_VOID(replace_file(json_path, write_json_pretty(version), 0666, false));

  if (!entry_exists(jar_path)) {
    const auto url = text_at_pointer(version, "/downloads/client/url");
    if (!url) return fail("No download client url");
    // Not null at this point, because the address was just found inside this object.
    const Json* client = value_at_pointer(version, "/downloads/client");
    StageDownloads stage{settings};
    ZL_TRY_VOID(fetch_checked(stage, *url, jar_path, file_checks_at(*client)));
  }
  return version;
}

Result<Json> read_version_json(const Layout& layout, std::string_view id) {
  ZL_TRY(const std::string text, read_file(layout.version_json(id)));
  return parse_json(text);
}

Result<std::filesystem::path> resolve_version_jar(const Layout& layout, std::string_view id,
                                                  std::string_view fallback_id) {
  for (const std::string_view candidate : {id, fallback_id}) {
    // A candidate that is not a plain name is skipped, not reported, so the fallback still gets
    // its turn.
    if (!is_plain_name(candidate)) continue;
    std::filesystem::path jar = layout.version_jar(candidate);
    if (entry_exists(jar)) return jar;
  }
  return fail("No se encontro el jar de Minecraft");
}

Result<std::string> resolve_fabric_version_id(const Layout& layout, std::string_view loader_version) {
  // The loader version comes from installed.json and becomes part of a folder name.
  if (!is_plain_name(loader_version)) return fail(kFabricNotFound);
  // Loader version "0.15.11" gives "fabric-loader-0.15.11-1.20.1".
  std::string candidate = std::string(kFabricPrefix) + std::string(loader_version) + std::string(kFabricSuffix);
  if (entry_exists(layout.version_dir(candidate))) return candidate;

  // Without the exact folder, a folder for another loader version is accepted. readdir promises no
  // order, so among several matches the one returned is not fixed.
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(layout.versions_dir().c_str()));
  if (!dir) return fail(kFabricNotFound);
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string name = utf8_lossy(entry->d_name);
    if (name.starts_with(kFabricPrefix) && name.ends_with(kFabricSuffix)) return name;
  }
  return fail(kFabricNotFound);
}

}  // namespace zl
