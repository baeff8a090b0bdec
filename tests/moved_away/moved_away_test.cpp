// A removal deep inside a tree finds the folders above it again through "..": a folder of the tree
// moved elsewhere while the removal is below it must not lead it out of the tree. This program is
// linked with --wrap=unlinkat, so the test moves the folder at an exact step of the removal (the
// moment it takes out a marker file far below), not at a moment that timing decides.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "support/removals.h"
#include "support/temp_dir.h"

extern "C" int __real_unlinkat(int dir_fd, const char* name, int flags);  // NOLINT(bugprone-reserved-identifier)

namespace {

// Runs once, right after the next removal of a file named "marker".
std::function<void()> after_marker;

}  // namespace

extern "C" int __wrap_unlinkat(int dir_fd, const char* name, int flags) {  // NOLINT(bugprone-reserved-identifier)
  const int removed = __real_unlinkat(dir_fd, name, flags);
  if (removed == 0 && after_marker && std::strcmp(name, "marker") == 0) std::exchange(after_marker, nullptr)();
  return removed;
}

namespace zl {
namespace {

namespace fs = std::filesystem;

// Far deeper than the removal holds folders open, with the marker at the bottom.
constexpr int kLevels = 40;
// The folder moved away, and the one above it, which the removal must find again through "..".
constexpr int kMovedLevel = 5;

std::string level_name(int level) { return "moved-away-level-" + std::to_string(level); }

std::set<std::string> paths_under(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(e.path().lexically_relative(root).string());
  return out;
}

// Folder kMovedLevel goes into "outside/<its parent's name>", a folder outside the tree that the
// removal, climbing out of it, would take for its parent. It finds that this is not the folder it
// left and stops: outside keeps all it holds, the moved folder emptied.
TEST(RemovalFindingFoldersAgain, StopsWhereTheTreeWasMovedAwayUnderIt) {
  for (const test::Removal& c : test::kRemovals) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    const fs::path tree = dir / "tree";
    const fs::path outside = dir / "outside";
    fs::path moved = tree;
    fs::path bottom = tree;
    for (int level = 1; level <= kLevels; ++level) {
      bottom /= level_name(level);
      if (level == kMovedLevel) moved = bottom;
    }
    fs::create_directories(bottom);
    std::ofstream(bottom / "marker") << "the removal is here";
    const fs::path new_parent = outside / level_name(kMovedLevel - 1);
    fs::create_directories(new_parent);
    std::ofstream(outside / "keep") << "kept";

    bool moved_away = false;
    after_marker = [&] { moved_away = std::rename(moved.c_str(), (new_parent / moved.filename()).c_str()) == 0; };
    c.remove(tree);
    after_marker = nullptr;

    ASSERT_TRUE(moved_away) << "the folder could not be moved, or the removal never reached the marker";
    EXPECT_EQ(paths_under(outside),
              (std::set<std::string>{"keep", new_parent.filename(), new_parent.filename() / moved.filename()}));
  }
}

}  // namespace
}  // namespace zl
