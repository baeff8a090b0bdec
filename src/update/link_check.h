#pragma once
// Where a symbolic link inside a folder leads, worked out without leaving that folder.
#include <filesystem>

namespace zl {

// Whether the symbolic link `link`, somewhere inside the folder `root`, leads out of it: its target
// is absolute, or resolving it component by component, through the further links it meets, climbs
// above `root`. Missing components are passed lexically; more than 40 links on the way count as
// leading out. Only paths inside `root` are examined.
bool link_leads_outside(const std::filesystem::path& root, const std::filesystem::path& link);

}  // namespace zl
