#include "launch/rules.h"

#include <string>

#include "core/json/lookup.h"

namespace zl {
namespace {

// Only the name and the architecture are tested; a version condition or a non-text value
// does not keep a rule from matching.
bool os_matches(const Json& rule) {
  const Json* os = value_at(rule, "os");
  if (os == nullptr) return true;
  const auto name = text_at(*os, "name");
  if (name && *name != kMachineOs) return false;
  const auto arch = text_at(*os, "arch");
  return !arch || *arch == kMachineArch;
}

}  // namespace

bool rules_allow(const Json& entry) {
  const Json* rules = value_at(entry, "rules");
  if (rules == nullptr || !rules->is_array()) return true;
  bool allowed = false;
  for (const Json& rule : *rules) {
    if (value_at(rule, "features") != nullptr) continue;
    if (!os_matches(rule)) continue;
    const auto action = text_at(rule, "action");
    allowed = !action || *action == "allow";
  }
  return allowed;
}

}  // namespace zl
