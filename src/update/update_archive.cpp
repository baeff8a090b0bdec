#include "update/update_archive.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive/tar_gz.h"
#include "core/files/fs.h"
#include "core/text.h"

namespace zl {
namespace {

// The name's components, "." and empty ones dropped; absent for an absolute name or one with "..".
std::optional<std::vector<std::string>> components(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::vector<std::string> out;
  for (const std::string_view part : split_path_components(name)) {
    if (part == "..") return std::nullopt;
    out.emplace_back(part);
  }
  return out;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += (i == 0 ? "" : "/") + parts[i];
  return out;
}

// Whether `name` is written where it says: inside, and not below one of the archive's links.
bool lands_as_named(std::string_view name, const std::set<std::string>& links) {
  const auto parts = components(name);
  if (!parts) return false;
  for (std::size_t depth = 1; depth < parts->size(); ++depth) {
    if (links.count(joined(*parts, depth)) != 0) return false;
  }
  return true;
}

}  // namespace

Result<void> check_update_archive(const std::filesystem::path& archive) {
  std::set<std::string> links;
  return scan_tar_gz(archive, [&](const TarEntry& entry) -> Result<void> {
    if (entry.type == TarEntry::Type::Other) {
      return fail("the update archive holds an entry that is not a file, folder or link: " + path_text(entry.name));
    }
    // Its data would go into the file it links to, or be read as the headers that follow.
    if (entry.carries_data) {
      return fail("the update archive holds a hard link that carries data: " + path_text(entry.name));
    }
    const bool hardlink = entry.type == TarEntry::Type::Hardlink;
    if (!lands_as_named(entry.name, links) || (hardlink && !lands_as_named(entry.link, links))) {
      return fail("the update archive holds an entry outside the bundle folder: " + path_text(entry.name));
    }
    if (entry.type == TarEntry::Type::Symlink) {
      const auto parts = components(entry.name);
      links.insert(joined(*parts, parts->size()));
    }
    return {};
  });
}

}  // namespace zl
