#pragma once
// Trees deeper than a path may be long.
#include <filesystem>

namespace zl::test {

// Makes the folder `root` and under it `depth` nested folders "d", each level holding a file "f"
// and every hundredth left without its write bit, through the *at calls, which no path length
// limits and which hold at most two folders open. False on a failure.
bool make_deep_tree(const std::filesystem::path& root, int depth);

}  // namespace zl::test
