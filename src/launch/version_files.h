#pragma once
// Minecraft's version files and client jars under game/versions: finding the Fabric version the
// install left, reading a version file, completing a plain Minecraft version from the version
// manifest, and choosing the client jar for the class path. Failures are the fixed texts of each
// step or the underlying file, JSON or HTTP error text unchanged.
#include <filesystem>
#include <string>
#include <string_view>

#include "app/layout.h"
#include "app/settings.h"
#include "core/json/json.h"
#include "core/result.h"

namespace zl {

// Makes sure versions/<id>/<id>.json and <id>.jar exist, fetching the version manifest, the version
// file and the client jar when either is missing; answers the version file. What is fetched is
// checked against the digests the manifest and the version file give; files in place are not.
// An id that is not one plain name is "No se encontro la version".
Result<Json> ensure_version(const Settings& settings, const Layout& layout, std::string_view id);

// Reads and parses versions/<id>/<id>.json; never fetches.
Result<Json> read_version_json(const Layout& layout, std::string_view id);

// versions/<id>/<id>.jar when it exists, else the fallback id's; "No se encontro el jar de Minecraft".
Result<std::filesystem::path> resolve_version_jar(const Layout& layout, std::string_view id,
                                                  std::string_view fallback_id);

// The folder name of the Fabric version for the installed loader version;
// "No se encontro la version de Fabric".
Result<std::string> resolve_fabric_version_id(const Layout& layout, std::string_view loader_version);

}  // namespace zl
