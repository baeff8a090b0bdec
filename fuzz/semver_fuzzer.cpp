// The semantic-version parser: a version that parses renders back as its own text, and the order
// is a strong one. Input: one version per line; neighbouring lines are compared both ways.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "core/semver.h"

using zl::fuzz::check;

namespace {

std::strong_ordering reversed(std::strong_ordering order) { return 0 <=> order; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  std::optional<zl::SemVer> previous;
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = all.substr(start, end - start);
    start = end + 1;
    auto version = zl::parse_semver(line);
    if (!version.ok()) {
      check(!version.error().empty(), "a refused version says why");
      previous.reset();
      continue;
    }
    check(zl::to_string(*version) == line, "a version renders back as its own text");
    check(zl::compare_semver(*version, *version) == 0, "a version equals itself");
    if (previous) {
      const auto order = zl::compare_semver(*previous, *version);
      check(zl::compare_semver(*version, *previous) == reversed(order), "the order is antisymmetric");
      check((order == 0) == (zl::to_string(*previous) == line), "only the same text compares equal");
    }
    previous = std::move(version).value();
  }
  return 0;
}
