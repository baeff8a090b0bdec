/*
 * Judges an entry's name by its text alone, without looking at the disk.
 */
#include "core/archive/entry_name.h"

#include <cstddef>

#include "core/text.h"

namespace zl {

bool is_safe_entry_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return false;
  if (!name.empty() && name.front() == '/') return false;
  std::size_t depth = 0;
  for (const std::string_view part : split_path_components(name)) {
    if (part != "..") {
      ++depth;
    } else if (depth == 0) {
      // "a/../b" goes to depth 1, 0, 1 and passes; "a/../../b" meets its second ".." at depth 0
      // and fails.
      return false;
    } else {
      --depth;
    }
  }
  return true;
}

}  // namespace zl
