#pragma once
// Finding the `java` executable in an unpacked Java runtime.
#include <filesystem>
#include <optional>
#include <string>

namespace zl {

// Depth first: a folder's own files are tested before any of its subfolders is searched, and the
// subfolder listed last is searched first. Yields the first file named "java" or "java.exe" (any
// case) as text. A folder that cannot be listed ends the search with none; an entry that cannot be
// examined is passed over. Links are followed only where they lead to a place inside
// `runtime_dir`, and no folder is searched twice, so a link in an archive can neither hand back a
// program from elsewhere nor send the search round a loop.
std::optional<std::string> find_java_binary(const std::filesystem::path& runtime_dir);

}  // namespace zl
