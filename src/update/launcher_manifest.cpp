/*
 * Turns the manifest's JSON into checked values and picks the download from them.
 * read_launcher_manifest first reads the plain text keys as a record, then checks version, date
 * and addresses one by one, and handles `platforms` separately because its keys are free. The
 * first broken rule ends the reading with its text. select_platform_entry expects a manifest that
 * passed this reading.
 */
#include "update/launcher_manifest.h"

#include "core/json/record.h"
#include "core/net/url.h"
#include "update/rfc3339.h"

namespace zl {
namespace {

// The manifest's text keys as they stand in the document.
struct ManifestTexts {
  // `name` is accepted in place of `version`. The other keys are optional here, as whether `url`
  // and `signature` are needed depends on `platforms`.
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::string> url;
  std::optional<std::string> signature;
};

// The definition is built on the first call and then shared.
const RecordDef<ManifestTexts>& manifest_texts_def() {
  static const RecordDef<ManifestTexts> def{"LauncherManifest",
                                            {
                                                {"version", "name", &ManifestTexts::version},
                                                {"notes", nullptr, &ManifestTexts::notes},
                                                {"pub_date", nullptr, &ManifestTexts::pub_date},
                                                {"url", nullptr, &ManifestTexts::url},
                                                {"signature", nullptr, &ManifestTexts::signature},
                                            }};
  return def;
}

const RecordDef<PlatformEntry>& platform_entry_def() {
  static const RecordDef<PlatformEntry> def{"PlatformEntry",
                                            {
                                                {"url", nullptr, &PlatformEntry::url},
                                                {"signature", nullptr, &PlatformEntry::signature},
                                            }};
  return def;
}

// Parses only to find errors; the manifest keeps the address as it was written.
Result<void> check_url(const std::string& url) {
  auto parsed = parse_url(url);
  if (!parsed.ok()) return fail("invalid value for `url`: " + parsed.error());
  return {};
}

Result<SemVer> read_version(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  // Every leading "v" is gone by now: "v1.2.0" and "vv1.2.0" both read as 1.2.0.
  auto version = parse_semver(text);
  if (!version.ok()) return fail("invalid value for `version`: " + version.error());
  return version;
}

// Every entry is checked, also those for platforms this build never picks, so one bad entry fails
// the whole manifest.
Result<std::map<std::string, PlatformEntry>> read_platforms(const Json& value) {
  if (!value.is_object()) return fail("invalid type: " + describe_unexpected(value) + ", expected a map");
  std::map<std::string, PlatformEntry> out;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (!it.value().is_object()) {
      return fail("invalid type: " + describe_unexpected(it.value()) + ", expected struct PlatformEntry");
    }
    ZL_TRY(auto entry, read_record(platform_entry_def(), it.value()));
    ZL_TRY_VOID(check_url(entry.url));
    out.emplace(it.key(), std::move(entry));
  }
  return out;
}

}  // namespace

Result<LauncherManifest> read_launcher_manifest(const Json& doc) {
  if (!doc.is_object()) return fail("invalid type: " + describe_unexpected(doc) + ", expected struct LauncherManifest");
  ZL_TRY(const auto texts, read_record(manifest_texts_def(), doc));
  LauncherManifest out;
  ZL_TRY(out.version, read_version(texts.version));
  out.notes = texts.notes;
  if (texts.pub_date) {
    auto date = check_rfc3339(*texts.pub_date);
    // The date is only checked; the original text is stored.
    if (!date.ok()) return fail("invalid value for `pub_date`: " + date.error());
    out.pub_date = texts.pub_date;
  }
  const auto platforms = doc.find("platforms");
  // A null `platforms` counts as absent and calls for the top-level keys. An empty object counts
  // as present: it reads well, but select_platform_entry then finds nothing in it.
  if (platforms != doc.end() && !platforms->is_null()) {
    ZL_TRY(out.platforms, read_platforms(*platforms));
  } else {
    if (!texts.url) return fail("the `url` field was not set on the updater response");
    if (!texts.signature) return fail("the `signature` field was not set on the updater response");
    ZL_TRY_VOID(check_url(*texts.url));
  }
  // Copied in both cases, though with `platforms` present the selection does not look at them.
  out.url = texts.url;
  out.signature = texts.signature;
  return out;
}

Result<PlatformEntry> select_platform_entry(const LauncherManifest& manifest) {
  // After a successful reading both values are set here, so the empty fallbacks do not come into
  // play.
  if (!manifest.platforms) return PlatformEntry{manifest.url.value_or(""), manifest.signature.value_or("")};
  std::string tried;
  for (const auto key : kPlatformKeys) {
    const auto found = manifest.platforms->find(std::string(key));
    // The order of kPlatformKeys decides, not the order in the manifest. Keys that miss are
    // collected for the error text.
    if (found != manifest.platforms->end()) return found->second;
    tried += tried.empty() ? "" : ", ";
    tried += "`" + std::string(key) + "`";
  }
  return fail("none of the platform keys " + tried + " was found in the `platforms` object of the launcher manifest");
}

}  // namespace zl
