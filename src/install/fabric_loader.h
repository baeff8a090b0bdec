#pragma once
// The Fabric loader for Minecraft 1.20.1, set up in the game directory by the Fabric installer.
#include <filesystem>
#include <string>

#include "app/app_handle.h"
#include "core/net/download.h"
#include "core/result.h"
#include "install/scratch.h"

namespace zl {

// Takes the first loader and the first installer that Fabric's metadata service lists, downloads
// the installer into the scratch folder unless it is there ("fabric" events 62 to 68), checks it
// against the SHA-1 published at "<installer url>.sha1", and runs it with `java` (no shell, the
// launcher's own streams, waited for without a limit) as
//   java -jar <installer> client -mcversion 1.20.1 -loader <loader> -dir <game dir> -noprofile
// Events "fabric" 60 first and 70 once it has succeeded. Yields the loader version. Texts: "No loader
// version", "No installer version" (also for a version that cannot be a file name: empty, "." or
// "..", or holding "/" or NUL), "No installer url", "SHA1 mismatch: expected <x>, got <y>",
// "invalid checksum file: <address>", "Fabric installer fallo" (an exit other than status 0), and
// those of the requests, the download and the process start.
Result<std::string> install_fabric_loader(AppHandle& app, const std::string& java,
                                          const std::filesystem::path& game_dir, const Scratch& scratch,
                                          const DownloadTuning& tuning = {});

}  // namespace zl
