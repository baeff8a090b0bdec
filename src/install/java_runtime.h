#pragma once
// The Java 17 runtime under the install directory.
#include <cstdint>
#include <string>

#include "app/app_handle.h"
#include "app/layout.h"
#include "core/archive/unpack_limit.h"
#include "core/net/download.h"
#include "core/result.h"
#include "install/scratch.h"

namespace zl {

// Yields the `java` of the runtime folder "java17" when it holds one, with no event. Otherwise
// removes that folder, downloads the runtime into the scratch folder ("java" events from 10 to 50),
// checks it against the SHA-256 published beside the release (the first redirect's target +
// ".sha256.txt"), and unpacks it, gzip tar or ZIP, into a folder beside "java17", which takes
// java17's place only once a `java` is found in it ("java" 55 after unpacking). A failed unpack or
// search removes that folder again, so "java17" is either complete or absent; an archive that
// unpacks to more than `max_unpacked_bytes` is such a failure (`max_unpacked_bytes` is for tests).
// Texts: "SHA256 mismatch: expected <x>, got <y>", "invalid checksum file: <address>",
// "Formato de archivo no soportado", "No se encontro java despues de extraer", and those of the
// download, the archive readers (the unpack limit's included) and the file system.
Result<std::string> ensure_java_runtime(AppHandle& app, const Layout& layout, const Scratch& scratch,
                                        const DownloadTuning& tuning = {},
                                        std::uint64_t max_unpacked_bytes = kMaxUnpackedBytes);

}  // namespace zl
