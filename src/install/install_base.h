#pragma once
// install_base: brings the install directory to what a pack manifest describes (Java 17 runtime,
// Fabric loader, the pack's files and jars, orvikcore.json, installed.json).
#include "app/app_handle.h"
#include "app/install_state.h"
#include "app/layout.h"
#include "core/net/download.h"
#include "core/result.h"
#include "install/pack_manifest.h"

namespace zl {

// Reports "install-progress" events on the calling thread; `temp_dir` is the system's temporary
// folder, where the scratch folder is made. When the record in installed.json
// matches the manifest, its `java` exists and the three jars are in place as the health check
// judges them, it refreshes orvikcore.json and answers the record at once. Otherwise it downloads
// into a new private scratch folder: the Java runtime and the Fabric loader first, then the pack
// archive or the core jar (kept when the recorded installation already holds it), the auth mod and
// the Fabric API, each checked against the manifest's SHA-256 when it gives one, and writes
// installed.json last. A failure stops the install where it is: nothing is rolled back,
// installed.json keeps what it held and the scratch folder stays (less what a failed unpack of the
// pack archive wrote); success removes the scratch folder. Texts of its own:
// "Manifest sin zipUrl o jarUrl" (only once Java and Fabric are in place), "SHA256 mismatch:
// expected <x>, got <y>", "invalid file name: <name>" for a jar name that the manifest's versions
// would carry out of the mods folder; the steps' texts otherwise.
Result<InstallState> install_base_blocking(AppHandle& app, const Layout& layout, const std::filesystem::path& temp_dir,
                                           const PackManifest& manifest, bool force_clean,
                                           const DownloadTuning& tuning = {});

}  // namespace zl
