#include "launch/rules.h"

#include <string>

#include "launch/json_lookup.h"

namespace zl {
namespace {

// Only the name and the architecture are tested; a version condition or a non-text value
// does not keep a rule from matching.
bool os_matches(const Json& rule) {
  const Json* os = launch_json::member(rule, "os");
  if (os == nullptr) return true;
  const std::string* name = launch_json::text_member(*os, "name");
  if (name != nullptr && *name != kMachineOs) return false;
  const std::string* arch = launch_json::text_member(*os, "arch");
  return arch == nullptr || *arch == kMachineArch;
}

}  // namespace

bool rules_allow(const Json& entry) {
  const Json* rules = launch_json::member(entry, "rules");
  if (rules == nullptr || !rules->is_array()) return true;
  bool allowed = false;
  for (const Json& rule : *rules) {
    if (launch_json::member(rule, "features") != nullptr) continue;
    if (!os_matches(rule)) continue;
    const std::string* action = launch_json::text_member(rule, "action");
    allowed = action == nullptr || *action == "allow";
  }
  return allowed;
}

}  // namespace zl
