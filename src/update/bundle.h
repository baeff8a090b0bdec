#pragma once
// The bundle folder the launcher is installed as: "Zelto Launcher" holding the executable
// `zelto-launcher`; the self-update replaces the whole folder.
#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace zl {

inline constexpr std::string_view kBundleFolderName = "Zelto Launcher";
inline constexpr std::string_view kBundleExecutableName = "zelto-launcher";

// The bundle folder that holds `executable`; fails, naming the program, when it is not
// `zelto-launcher` directly inside a folder named "Zelto Launcher".
Result<std::filesystem::path> bundle_of(const std::filesystem::path& executable);

// The bundle an update archive unpacked into `unpacked` holds: the only entry there, a folder
// named "Zelto Launcher" with an executable regular file `zelto-launcher` in it; else "invalid
// updater binary format". A link in it that leads outside it fails with its name and target.
Result<std::filesystem::path> unpacked_bundle(const std::filesystem::path& unpacked);

// Moves `bundle` to `aside`, then `replacement` to `bundle`; when that second move fails, the old
// bundle goes back. Fails with "Failed to move the new app into place", and then `bundle` holds the
// old one again, unless putting it back failed as well, which the text says.
Result<void> swap_bundle(const std::filesystem::path& bundle, const std::filesystem::path& replacement,
                         const std::filesystem::path& aside);

}  // namespace zl
