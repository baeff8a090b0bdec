#pragma once
// orvikcore.json, the community core mod's settings in the game directory: the launcher points it
// at the core mod's manifest and allows the auth mod and the pack's Fabric API; every other key stays.
#include <filesystem>

#include "app/layout.h"
#include "app/settings.h"
#include "core/result.h"
#include "install/pack_manifest.h"

namespace zl {

// Sets `manifestUrl` (the mod-data server + "/moddata/orvikcore-manifest.json"), adds `strictMods`
// true and `allowExtraMods` [] when absent, and appends "orvik_auth" and, with a Fabric API version,
// "fabric-api-<version>.jar" to a list `allowExtraMods` that lacks them. A missing file, or one that
// is no JSON object, starts from an empty object; one that exists but cannot be read (invalid UTF-8
// included) fails and stays as it was. The file is replaced whole, keys sorted at every depth, so a
// failed write leaves the previous one.
Result<void> ensure_orvikcore_config(const Settings& settings, const Layout& layout, const PackManifest& manifest);

}  // namespace zl
