#include "update/link_check.h"

#include <deque>
#include <string>
#include <system_error>
#include <vector>

namespace zl {
namespace {

namespace fs = std::filesystem;

// As many as the kernel follows in one lookup.
constexpr int kMaxLinks = 40;

// Puts the target's components in front of what is left to resolve; false for an absolute target.
bool push_target(const fs::path& target, std::deque<std::string>& pending) {
  if (target.empty() || target.is_absolute()) return false;
  std::vector<std::string> parts;
  for (const auto& part : target) parts.push_back(part.string());
  pending.insert(pending.begin(), parts.begin(), parts.end());
  return true;
}

}  // namespace

bool link_leads_outside(const fs::path& root, const fs::path& link) {
  // The folder that holds the link, as components below `root`.
  std::vector<std::string> at;
  for (const auto& part : link.parent_path().lexically_relative(root)) {
    const std::string text = part.string();
    if (text == "..") return true;
    if (!text.empty() && text != ".") at.push_back(text);
  }
  std::error_code ec;
  std::deque<std::string> pending;
  if (!push_target(fs::read_symlink(link, ec), pending) || ec) return true;

  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.front());
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (at.empty()) return true;
      at.pop_back();
      continue;
    }
    at.push_back(part);
    fs::path here = root;
    for (const auto& p : at) here /= p;
    if (!fs::is_symlink(fs::symlink_status(here, ec))) continue;
    if (++links > kMaxLinks) return true;
    at.pop_back();
    if (!push_target(fs::read_symlink(here, ec), pending) || ec) return true;
  }
  return false;
}

}  // namespace zl
