#pragma once
// Removing a whole tree, or everything in a folder, whatever the modes and the depth it has.
#include <filesystem>

namespace zl {

// Removes `path` whatever it is, a folder with everything in it. Each folder it must empty is first
// given its owner's read, write and search bits, so that folders locked by an archive's modes do not
// stop it. Symbolic links are removed, never followed (one at `path` itself too, with or without a
// trailing slash); a folder on another file system than the tree's (a mount, or a btrfs
// subvolume) is never entered, so it and everything under it stay; only a few folders are open at
// a time, so neither the depth nor the limit of open files stops it. Nothing outside `path` is
// changed. What still cannot be removed is left. A path whose last component is "." or ".." is
// refused, as `rm` refuses it: nothing is changed.
void remove_tree_forcibly(const std::filesystem::path& path);

// Removes everything inside `dir`, each entry as remove_tree_forcibly removes it; `dir` stays. A
// symbolic link in the place of `dir` is removed as a link, and nothing it leads to is touched.
// Entries that cannot be read or removed are passed over, and so is a folder that cannot be listed;
// `dir` keeps its mode. A path whose last component is "." or ".." is refused.
void remove_dir_contents(const std::filesystem::path& dir);

}  // namespace zl
