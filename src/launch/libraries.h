#pragma once
// The libraries of a version chain under game/libraries (a Maven layout), the macOS native
// libraries unpacked for a launch, and JNA's dispatch library in its fixed folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.h"
#include "app/layout.h"
#include "app/settings.h"
#include "core/archive/unpack_limit.h"
#include "core/json/json.h"
#include "core/result.h"
#include "launch/version_document.h"

namespace zl {

// The `libraries` entries of the first version file, then of the second.
std::vector<LibraryEntry> collect_libraries(const VersionDocument& first, const VersionDocument& second);

// The jar's path relative to the library store; none when the entry names none, or names one that
// is absolute or climbs out with "..".
std::optional<std::string> library_artifact_path(const LibraryEntry& entry);

// The jar's address: `downloads.artifact.url`, else the entry's `url` or the library store's base
// followed by the relative path.
std::string library_artifact_url(const Settings& settings, const LibraryEntry& entry, std::string_view relative_path);

// Downloads what is missing (JNA 5.14.0 first, checked against digests pinned here; every other
// jar against the `sha1` and `size` its entry gives), unpacks the macOS natives into `natives_dir`,
// and answers the class-path jars in order. Sends "libraries" launch-progress events through `app`.
Result<std::vector<std::filesystem::path>> ensure_libraries(AppHandle& app, const Layout& layout,
                                                            const std::vector<LibraryEntry>& entries,
                                                            const std::filesystem::path& natives_dir);

// Unpacks the native libraries of one archive into `natives_dir`; every failure is ignored. At most
// `max_bytes` is unpacked from one archive, each library counting its data in whole blocks of
// kUnpackedBlockBytes, at least one (`max_bytes` is for tests): a library whose data would pass it
// is left cut short, like a damaged one, and none is made after it.
void extract_natives(const std::filesystem::path& jar, const std::filesystem::path& natives_dir,
                     const LibraryEntry& entry, std::uint64_t max_bytes = kMaxUnpackedBytes);

// Makes the JNA folder (Layout::jna_dir()) a private directory of this user: created 0700 when
// missing; fails with a clear text when it exists as anything else (a link, a file, a folder of
// another user), since the game loads native code from it.
Result<void> ensure_jna_dir();

// Empties the JNA folder and unpacks JNA's macOS dispatch library from the class path's jna-*.jar;
// a link in the folder's place is removed, never followed, and another user's folder is refused.
Result<void> ensure_jna_native(const std::vector<std::filesystem::path>& classpath);

}  // namespace zl
