#pragma once
// Whether a conditional entry of a version file (a library or an argument) applies on the one
// machine the launcher supports: operating system "osx", architecture "x86_64", no features.
#include <string_view>

#include "launch/version_document.h"

namespace zl {

inline constexpr std::string_view kMachineOs = "osx";
inline constexpr std::string_view kMachineArch = "x86_64";

// The last matching rule decides; an entry without a `rules` list applies, an empty list does not.
// A rule that names features is passed over, since none is supported. Never fails.
bool rules_allow(const VersionRules& rules);

}  // namespace zl
