/*
 * Turns the configured capabilities into flat sets of command names and answers permission
 * questions from them. resolve_grants indexes the permission sets by identifier and lets expand
 * follow their nested references. After that check_command needs only set lookups, with no view of
 * the original nesting.
 */
#include "shell/permissions.h"

#include <map>

namespace zl::shell {
namespace {

using SetIndex = std::map<std::string, const PermissionSet*>;

Result<void> expand(const SetIndex& index, const std::string& id, std::set<std::string>& visiting,
                    std::set<std::string>& out) {
  const auto it = index.find(id);
  if (it == index.end()) return fail("unknown permission `" + id + "`");
  // `visiting` holds just the chain from the starting permission down to this one. Taking the id
  // out again at the end lets two branches share a set: if a includes b and c, and both include d,
  // that is no cycle.
  if (!visiting.insert(id).second) return fail("permission `" + id + "` includes itself");
  for (const auto& inner : it->second->permissions) ZL_TRY_VOID(expand(index, inner, visiting, out));
  out.insert(it->second->commands.begin(), it->second->commands.end());
  visiting.erase(id);
  return {};
}

}  // namespace

Result<Grants> resolve_grants(const SecurityConfig& security) {
  SetIndex index;
  // The index points into `security`, which must stay unchanged during the call. A repeated
  // identifier keeps the later set.
  for (const auto& set : security.permissionSets) index[set.identifier] = &set;
  Grants grants;
  for (const auto& cap : security.capabilities) {
    ResolvedCapability resolved{cap.identifier, {cap.windows.begin(), cap.windows.end()}, cap.remote, {}};
    for (const auto& id : cap.permissions) {
      std::set<std::string> visiting;
      auto expanded = expand(index, id, visiting, resolved.commands);
      // One bad permission fails the whole configuration, so no partly expanded capability is
      // returned.
      if (!expanded.ok()) return fail("capability `" + cap.identifier + "`: " + expanded.error());
    }
    grants.capabilities.push_back(std::move(resolved));
  }
  return grants;
}

std::set<std::string> granted_commands(const Grants& grants) {
  std::set<std::string> all;
  for (const auto& cap : grants.capabilities) all.insert(cap.commands.begin(), cap.commands.end());
  return all;
}

Result<void> check_command(const Grants& grants, const std::string& label, bool local_page,
                           const std::string& command) {
  // Window, command and page origin must all match within one capability; matches spread over two
  // do not add up. A remote capability also covers the local page.
  for (const auto& cap : grants.capabilities) {
    if ((local_page || cap.remote) && cap.windows.count(label) != 0 && cap.commands.count(command) != 0) return {};
  }
  return fail("command " + command + " not allowed: no capability grants it to " +
              (local_page ? "" : "a remote page in ") + "window \"" + label + "\"");
}

}  // namespace zl::shell
