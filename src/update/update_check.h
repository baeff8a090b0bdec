#pragma once
// The check: fetch the launcher manifest and decide whether it offers a newer version.
#include <cstddef>
#include <optional>
#include <string>

#include "app/settings.h"
#include "core/json/json.h"
#include "core/net/http.h"
#include "core/net/url.h"
#include "core/result.h"
#include "core/semver.h"
#include "update/launcher_manifest.h"

namespace zl {

// A manifest body larger than this is refused; real ones are a few hundred bytes.
inline constexpr std::size_t kManifestSizeLimit = std::size_t{1024} * 1024;

struct UpdateOffer {
  SemVer version;
  std::optional<std::string> notes;
  PlatformEntry download;
};

// The launcher manifest address: the mod-data base followed by "/moddata/launcher-manifest.json".
std::string launcher_manifest_url(const Settings& settings);

// The update endpoint must be https; fails with "The configured updater endpoint must use a secure
// protocol like `https`." otherwise.
Result<void> check_updater_endpoint(const Url& endpoint);

// GET of the manifest accepting JSON, streamed (see http.h for its time-outs). Absent for 204 (no
// update); a status outside 200-299 fails with "Could not fetch a valid release JSON from the
// remote"; a body over kManifestSizeLimit or that is not JSON fails with its text. `options` are
// for tests.
Result<std::optional<Json>> fetch_launcher_manifest(const Settings& settings, const Url& endpoint,
                                                    const HttpOptions& options = {});

// The update a manifest offers over `current`: absent unless its version is greater in semantic-version
// order (build metadata counting last). Fails when the manifest breaks its rules or holds no download
// for this build.
Result<std::optional<UpdateOffer>> offered_update(const Json& manifest, const SemVer& current);

// The whole check against the endpoint.
Result<std::optional<UpdateOffer>> check_for_update(const Settings& settings, const Url& endpoint,
                                                    const SemVer& current);

}  // namespace zl
