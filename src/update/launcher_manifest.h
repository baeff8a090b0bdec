#pragma once
// The launcher manifest ("launcher-manifest.json" on the mod-data server) and the download this
// build takes from it.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.h"
#include "core/result.h"
#include "core/semver.h"

namespace zl {

struct PlatformEntry {
  std::string url;        // address of the update archive
  std::string signature;  // Base64 of the minisign signature file over the archive's bytes
};

struct LauncherManifest {
  SemVer version;  // `version`, or `name` in its place; leading "v" characters dropped
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // an RFC 3339 date and time
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<std::string> url;        // the download for every platform, without `platforms`
  std::optional<std::string> signature;  // its signature
};

// The platform keys this build looks for, in order: the application bundle of macOS on x86-64,
// then plain macOS on x86-64.
inline constexpr std::string_view kPlatformKeys[] = {"darwin-x86_64-app", "darwin-x86_64"};

// Reads the manifest and checks its rules: a JSON object; types of every known key; a semantic
// version; an RFC 3339 `pub_date`; platform entries with `url` and `signature`; without `platforms`,
// a top-level `url` and `signature`. Unknown keys are ignored. Fails with the reader's text.
Result<LauncherManifest> read_launcher_manifest(const Json& doc);

// The download for this build: the first of kPlatformKeys found in `platforms`, else the top-level
// `url` and `signature` when there is no `platforms`.
Result<PlatformEntry> select_platform_entry(const LauncherManifest& manifest);

}  // namespace zl
