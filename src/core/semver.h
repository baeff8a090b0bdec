#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-PRE][+BUILD]): parsing, ordering and rendering.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zl {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated pre-release identifiers, empty for a release
  std::vector<std::string> build;  // dot-separated build metadata identifiers
};

// Strict form: no leading "v", no white space, no leading zeros in numbers (build metadata aside),
// numbers within 64 bits, identifiers of [0-9A-Za-z-] and never empty.
Result<SemVer> parse_semver(std::string_view text);

// Precedence order with build metadata as the last key: a pre-release sorts before its release,
// numeric identifiers before alphanumeric ones, shorter identifier lists first; no build metadata
// sorts before any, and numeric build identifiers compare by value.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

inline bool operator==(const SemVer& a, const SemVer& b) { return compare_semver(a, b) == 0; }
inline std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) { return compare_semver(a, b); }

std::string to_string(const SemVer& v);

}  // namespace zl
