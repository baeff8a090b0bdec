#include "install/find_java.h"

#include <sys/stat.h>

#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/files/fs.h"
#include "core/text.h"

namespace zl {
namespace {

using DirId = std::pair<dev_t, ino_t>;

bool is_inside(const std::filesystem::path& real_path, const std::filesystem::path& real_root) {
  const std::string& p = real_path.native();
  const std::string& r = real_root.native();
  return p.compare(0, r.size(), r) == 0 && (p.size() == r.size() || r.back() == '/' || p[r.size()] == '/');
}

// The only non-ASCII letter whose lower case is ASCII is the Kelvin sign ('k'), which neither
// name holds, so folding A-Z gives the same answer as full Unicode lower-casing.
bool is_java_name(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name == "java" || name == "java.exe";
}

}  // namespace

std::optional<std::string> find_java_binary(const std::filesystem::path& runtime_dir) {
  std::error_code ec;
  const auto real_root = std::filesystem::canonical(runtime_dir, ec);
  struct stat root_st {};
  if (ec || ::stat(runtime_dir.c_str(), &root_st) != 0) return std::nullopt;
  std::set<DirId> seen{{root_st.st_dev, root_st.st_ino}};
  std::vector<std::filesystem::path> stack{runtime_dir};
  while (!stack.empty()) {
    const std::filesystem::path dir = std::move(stack.back());
    stack.pop_back();
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
      const std::filesystem::path& entry = it->path();
      struct stat st {};
      // An entry that cannot be examined (in a folder without its search bit) is no program to run.
      if (::lstat(entry.c_str(), &st) != 0) continue;
      if (S_ISLNK(st.st_mode)) {
        std::error_code link_ec;
        const auto target = std::filesystem::canonical(entry, link_ec);
        if (link_ec || !is_inside(target, real_root)) continue;
      }
      if (::stat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (seen.insert({st.st_dev, st.st_ino}).second) stack.push_back(entry);
        continue;
      }
      if (is_java_name(utf8_lossy(entry.filename().native()))) return path_text(entry);
    }
    if (ec) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace zl
