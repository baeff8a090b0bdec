#pragma once
// The removals of a tree, for tests that run each of them on the same case.
#include <filesystem>

#include "core/files/remove_tree.h"

namespace zl::test {

// A removal run in a test, named for the test's trace.
struct Removal {
  const char* what;
  void (*remove)(const std::filesystem::path&);
};

// The two removals: of the whole tree, and of everything in it.
inline constexpr Removal kRemovals[] = {
    {"the whole tree", [](const std::filesystem::path& tree) { remove_tree_forcibly(tree); }},
    {"everything in it", [](const std::filesystem::path& tree) { remove_dir_contents(tree); }},
};

}  // namespace zl::test
