#pragma once
// core/archive: the ZIP reader, the gzip tar unpacker, ZIP extraction and the test of an entry's name.
#include <string_view>

namespace zl {

// Unsafe: a NUL, a leading root, or a ".." that climbs above the top (each ordinary component
// goes one level down, each ".." one up, "." and empty components stay). A safe name is used as
// it is, its "." and ".." included.
bool is_safe_entry_name(std::string_view name);

}  // namespace zl
