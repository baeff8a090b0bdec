#include "launch/rules.h"

namespace zl {
namespace {

// Only the name and the architecture are tested; a version condition or a non-text value
// does not keep a rule from matching.
bool os_matches(const VersionRule& rule) {
  if (rule.os_name && *rule.os_name != kMachineOs) return false;
  return !rule.os_arch || *rule.os_arch == kMachineArch;
}

}  // namespace

bool rules_allow(const VersionRules& rules) {
  if (!rules) return true;
  bool allowed = false;
  for (const VersionRule& rule : *rules) {
    if (rule.features) continue;
    if (!os_matches(rule)) continue;
    allowed = !rule.action || *rule.action == "allow";
  }
  return allowed;
}

}  // namespace zl
