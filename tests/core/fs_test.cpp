// replace_file, the whole-file replacement behind every JSON file the program writes;
// create_fresh_dir, which never hands back a folder that was there before; remove_tree_forcibly and
// remove_dir_contents, which stay inside their tree and on its file system at any depth.
#include "core/files/fs.h"
#include "core/files/remove_tree.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/deep_tree.h"
#include "support/fake_server.h"
#include "support/mount_namespace.h"
#include "support/removals.h"
#include "support/temp_home.h"
#include "support/unprivileged.h"

namespace zl {
namespace {

namespace fs = std::filesystem;
using test::kRemovals;
using test::Removal;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// The id of a process that has ended.
pid_t ended_process() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST(ReplaceFile, FailedRenameLeavesNoTemporaryFile) {
  test::ScratchDir dir;
  // A directory that holds a file cannot be replaced by a file.
  fs::create_directories(dir / "profile.json/inside");
  const auto r = replace_file(dir / "profile.json", "{\"token\":\"t\"}", 0600, true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Is a directory (os error 21)");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"profile.json"});
}

TEST(ReplaceFile, LeftoversOfEndedWritersGoWithTheNextWrite) {
  test::ScratchDir dir;
  const std::string dead = std::to_string(ended_process());
  const std::string alive = std::to_string(::getppid());
  const std::string own = std::to_string(::getpid());
  const std::vector<std::string> kept = {
      ".profile.json.tmp-" + alive + "-3",  // a writer still at work in another process
      ".profile.json.tmp-" + own + "-7",    // maybe another thread of this one
      ".profile.json.tmp-x-1",
      ".installed.json.tmp-" + dead + "-1",  // another target's
      "profile.json.tmp-" + dead + "-1",
  };
  for (const auto& name : kept) std::ofstream(dir / name) << "x";
  std::ofstream(dir / (".profile.json.tmp-" + dead + "-0")) << "{\"accessToken\":\"left behind\"}";
  std::ofstream(dir / (".profile.json.tmp-" + dead + "-18446744073709551615")) << "{}";

  ASSERT_TRUE(replace_file(dir / "profile.json", "{}", 0600, true).ok());
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert("profile.json");
  EXPECT_EQ(names_in(dir.path()), expected);
}

TEST(ReplaceFile, ConcurrentWritersEachReplaceTheWholeFile) {
  test::ScratchDir dir;
  const fs::path target = dir / "profile.json";
  std::vector<std::string> contents;
  for (char c = 'a'; c < 'a' + 8; ++c) contents.emplace_back(std::size_t{200000}, c);
  std::vector<std::thread> writers;
  std::vector<int> failures(contents.size(), 0);
  for (std::size_t i = 0; i < contents.size(); ++i) {
    writers.emplace_back([&, i] {
      for (int n = 0; n < 20; ++n) failures[i] += replace_file(target, contents[i], 0600, true).ok() ? 0 : 1;
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures, std::vector<int>(contents.size(), 0));
  const auto text = read_file(target);
  ASSERT_TRUE(text.ok());
  EXPECT_NE(std::find(contents.begin(), contents.end(), *text), contents.end());
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"profile.json"});
}

TEST(CreateFreshDir, TakesTheFirstFreeName) {
  // What is already there: "name" a file, "name/" a folder, "name@" a link to a folder elsewhere,
  // "name@!" a link to nothing.
  struct Case {
    const char* what;
    std::vector<std::string> taken;
    std::string made;
  };
  const Case cases[] = {
      {"free", {}, "work"},
      {"a folder of that name", {"work/"}, "work-1"},
      {"a file and a folder", {"work", "work-1/"}, "work-2"},
      {"a link to a folder", {"work@"}, "work-1"},
      {"a dangling link", {"work@!"}, "work-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    fs::create_directory(dir / "elsewhere");
    for (const std::string& entry : c.taken) {
      const std::string name = entry.substr(0, entry.find_first_of("/@"));
      if (entry.ends_with("@!")) {
        fs::create_directory_symlink(dir / "missing", dir / name);
      } else if (entry.ends_with("@")) {
        fs::create_directory_symlink(dir / "elsewhere", dir / name);
      } else if (entry.ends_with("/")) {
        fs::create_directory(dir / name);
      } else {
        std::ofstream(dir / name) << "x";
      }
    }
    const auto made = create_fresh_dir(dir / "work", 0700);
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_EQ(*made, dir / c.made);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(*made)));
    EXPECT_TRUE(fs::is_empty(*made));
    EXPECT_EQ(fs::status(*made).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
  }
  test::ScratchDir dir;
  const auto missing_parent = create_fresh_dir(dir / "no/such/parent", 0700);
  ASSERT_FALSE(missing_parent.ok());
  EXPECT_EQ(missing_parent.error(), "No such file or directory (os error 2)");
}

// A removal's case: entries made under a fresh folder: "name/" a folder, "name -> target" a link,
// anything else a file. Beside them lies "outside" (mode 0500, holding "keep" and "sub/kept"), which
// links among them lead to; it belongs to the same user, so only the removal's own care keeps it as
// it is.
struct RemovalCase {
  const char* what;
  std::vector<std::string> entries;
  std::map<std::string, unsigned> modes;  // applied after every entry is made, deepest first
};

// What a removal left: the names in the case's folder and in its "dir" (none when it is gone).
struct RemovalLeft {
  std::set<std::string> top;
  std::set<std::string> in_dir;
  unsigned dir_mode = 0;
};

// Makes the case, runs `remove` on its folder as an ordinary user (root passes every permission
// check), checks that "outside" is as it was, and tells what is left.
RemovalLeft run_removal_case(const RemovalCase& c, const std::function<void(const fs::path&)>& remove) {
  test::ScratchDir dir;
  const fs::path outside = dir / "outside";
  fs::create_directories(outside / "sub");
  std::ofstream(outside / "keep") << "mine";
  std::ofstream(outside / "sub/kept") << "mine";
  for (const std::string& entry : c.entries) {
    const auto arrow = entry.find(" -> ");
    const fs::path path = dir / entry.substr(0, arrow);
    fs::create_directories(path.parent_path());
    if (arrow != std::string::npos) {
      fs::create_symlink(entry.substr(arrow + 4), path);
    } else if (entry.ends_with("/")) {
      fs::create_directories(path);
    } else {
      std::ofstream(path) << "x";
    }
  }
  for (auto it = c.modes.rbegin(); it != c.modes.rend(); ++it) {
    fs::permissions(dir / it->first, static_cast<fs::perms>(it->second));
  }
  fs::permissions(outside, static_cast<fs::perms>(0500));
  const auto given = test::give_to_unprivileged(dir.path());
  EXPECT_TRUE(given.ok()) << given.error();

  const auto code = test::run_unprivileged([&] {
    remove(dir.path());
    return 0;
  });
  EXPECT_EQ(code, 0) << "could not remove as an ordinary user";
  EXPECT_EQ(test::file_mode(outside), 0500U);
  EXPECT_EQ(names_in(outside), (std::set<std::string>{"keep", "sub"}));
  EXPECT_EQ(names_in(outside / "sub"), std::set<std::string>{"kept"});
  RemovalLeft left{names_in(dir.path()), {}};
  if (fs::is_directory(fs::symlink_status(dir / "dir"))) {
    left.in_dir = names_in(dir / "dir");
    left.dir_mode = test::file_mode(dir / "dir");
    fs::permissions(dir / "dir", fs::perms::owner_all);
  }
  fs::permissions(outside, fs::perms::owner_all);  // so that an ordinary user's clean-up can empty it
  return left;
}

TEST(RemoveTreeForcibly, RemovesLockedFoldersAndNothingOutside) {
  const RemovalCase cases[] = {
      {"plain tree", {"tree/a/b/file", "tree/c/"}, {}},
      {"folder without any bits", {"tree/locked/file", "tree/locked/deeper/file"}, {{"tree/locked", 0000}}},
      {"folder listed but not searched",
       {"tree/jdk/bin/java -> /bin/sh", "tree/jdk/bin/file"},
       {{"tree/jdk/bin", 0655}}},
      {"folder that cannot be written, holding one without bits",
       {"tree/ro/file", "tree/ro/inner/file"},
       {{"tree/ro", 0500}, {"tree/ro/inner", 0000}}},
      {"the tree's own folder locked", {"tree/file"}, {{"tree", 0500}}},
      {"links to the folder outside, one in a locked folder",
       {"tree/out -> ../outside", "tree/locked/out -> ../../outside", "tree/locked/file"},
       {{"tree/locked", 0500}}},
      {"the tree a link to the folder outside", {"tree -> outside"}, {}},
      {"the tree a file", {"tree"}, {}},
      {"no tree", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RemovalLeft left = run_removal_case(c, [](const fs::path& dir) { remove_tree_forcibly(dir / "tree"); });
    EXPECT_EQ(left.top, std::set<std::string>{"outside"});
  }
}

// Emptying a folder: each entry goes as remove_tree_forcibly removes it, locked folders included,
// and the folder itself stays.
TEST(RemoveDirContents, EmptiesTheFolderLockedEntriesIncludedAndNothingOutside) {
  const RemovalCase cases[] = {
      {"files and folders", {"dir/a/b/file", "dir/c/", "dir/file"}, {}},
      {"a folder without any bits", {"dir/locked/file", "dir/locked/deeper/file"}, {{"dir/locked", 0000}}},
      {"a folder that cannot be written", {"dir/ro/file", "dir/ro/inner/"}, {{"dir/ro", 0500}}},
      {"links to the folder outside, one in a locked folder",
       {"dir/out -> ../outside", "dir/locked/out -> ../../outside", "dir/locked/file"},
       {{"dir/locked", 0500}}},
      {"already empty", {"dir/"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RemovalLeft left = run_removal_case(c, [](const fs::path& dir) { remove_dir_contents(dir / "dir"); });
    EXPECT_EQ(left.top, (std::set<std::string>{"dir", "outside"}));
    EXPECT_EQ(left.in_dir, std::set<std::string>{});
  }
}

// A link where the tree or the folder to empty should be goes as a link, however the path is
// written; what it leads to is neither read, changed nor removed.
TEST(RemoveTreeForcibly, LinkInThePlaceOfTheTreeOrFolderGoesAsALink) {
  const Removal cases[] = {
      {"the tree", [](const fs::path& dir) { remove_tree_forcibly(dir / "target"); }},
      {"the tree, with a trailing slash", [](const fs::path& dir) { remove_tree_forcibly(dir / "target/"); }},
      {"the tree, with two trailing slashes", [](const fs::path& dir) { remove_tree_forcibly(dir / "target//"); }},
      {"the folder to empty", [](const fs::path& dir) { remove_dir_contents(dir / "target"); }},
      {"the folder to empty, with a trailing slash", [](const fs::path& dir) { remove_dir_contents(dir / "target/"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RemovalLeft left = run_removal_case({c.what, {"target -> outside"}, {}}, c.remove);
    EXPECT_EQ(left.top, std::set<std::string>{"outside"});
  }
}

// `path` once the working folder is `folder`; the process ends with code 3 where it cannot be, so
// that nothing is removed from where the tests run.
fs::path in_folder(const fs::path& folder, const char* path) {
  if (::chdir(folder.c_str()) != 0) std::_Exit(3);
  return path;
}

// A path whose last component is "." or ".." names a folder reached through what comes before it:
// the folder a link leads to, or the one above the tree. It is refused and nothing changes.
TEST(RemoveTreeForcibly, PathEndingInDotOrDotDotIsRefused) {
  const Removal cases[] = {
      {"link/.", [](const fs::path& dir) { remove_tree_forcibly(dir / "link/."); }},
      {"link/./", [](const fs::path& dir) { remove_tree_forcibly(dir / "link/./"); }},
      {"link//.", [](const fs::path& dir) { remove_tree_forcibly(dir / "link//."); }},
      {"link/..", [](const fs::path& dir) { remove_tree_forcibly(dir / "link/.."); }},
      {"tree/..", [](const fs::path& dir) { remove_tree_forcibly(dir / "tree/.."); }},
      {"tree/../", [](const fs::path& dir) { remove_tree_forcibly(dir / "tree/../"); }},
      {"emptying link/.", [](const fs::path& dir) { remove_dir_contents(dir / "link/."); }},
      {"emptying tree/..", [](const fs::path& dir) { remove_dir_contents(dir / "tree/.."); }},
      // From inside "dir" (the removal runs in a child of its own, whose working folder this is).
      {".", [](const fs::path& dir) { remove_tree_forcibly(in_folder(dir / "dir", ".")); }},
      {"..", [](const fs::path& dir) { remove_tree_forcibly(in_folder(dir / "dir", "..")); }},
      {"emptying .", [](const fs::path& dir) { remove_dir_contents(in_folder(dir / "dir", ".")); }},
      {"emptying ..", [](const fs::path& dir) { remove_dir_contents(in_folder(dir / "dir", "..")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RemovalLeft left = run_removal_case({c.what, {"link -> outside", "dir/file", "tree/file"}, {}}, c.remove);
    EXPECT_EQ(left.top, (std::set<std::string>{"dir", "link", "outside", "tree"}));
    EXPECT_EQ(left.in_dir, std::set<std::string>{"file"});
  }
}

// A folder an ordinary user can neither open nor unlock (another user's, mode 0700) is still
// removed when it is empty, and with it the tree.
TEST(RemoveTreeForcibly, EmptyFolderThatCannotBeOpenedStillGoes) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a folder of another user for the test";
  test::ScratchDir dir;
  fs::create_directories(dir / "tree/sub");
  const auto given = test::give_to_unprivileged(dir.path());
  ASSERT_TRUE(given.ok()) << given.error();
  fs::create_directory(dir / "tree/sub/roots");
  fs::permissions(dir / "tree/sub/roots", fs::perms::owner_all);
  const auto code = test::run_unprivileged([&] {
    remove_tree_forcibly(dir / "tree");
    return 0;
  });
  EXPECT_EQ(code, 0) << "could not remove as an ordinary user";
  EXPECT_FALSE(fs::exists(dir / "tree"));
}

// The folder it only empties keeps its mode, also one its owner may not write; the folders inside
// are unlocked to be removed.
TEST(RemoveDirContents, TheFolderItEmptiesKeepsItsMode) {
  for (const unsigned mode : {0500U, 0555U, 0750U}) {
    SCOPED_TRACE(mode);
    const RemovalLeft left = run_removal_case({"locked", {"dir/file", "dir/sub/file"}, {{"dir", mode}}},
                                              [](const fs::path& dir) { remove_dir_contents(dir / "dir"); });
    // It is removed as an ordinary user, who can take nothing out of a folder it may not write.
    const std::set<std::string> kept =
        (mode & 0200U) != 0 ? std::set<std::string>{} : std::set<std::string>{"file", "sub"};
    EXPECT_EQ(left.in_dir, kept);
    EXPECT_EQ(left.dir_mode, mode);
  }
}

// Deeper than a path may be long.
constexpr int kDeepTreeDepth = 3000;

// A removal holds only a few folders open, so the limit of open files does not stop it at any depth.
TEST(RemoveTreeForcibly, AnyDepthUnderALowLimitOfOpenFiles) {
  struct Case {
    const char* what;
    void (*remove)(const fs::path&);
    std::set<std::string> left;
  };
  const Case cases[] = {
      {"the whole tree", [](const fs::path& tree) { remove_tree_forcibly(tree); }, {}},
      {"everything in it", [](const fs::path& tree) { remove_dir_contents(tree); }, {"tree"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    const auto given = test::give_to_unprivileged(dir.path());
    ASSERT_TRUE(given.ok()) << given.error();
    const fs::path tree = dir / "tree";
    const auto code = test::run_unprivileged([&] {
      if (!test::make_deep_tree(tree, kDeepTreeDepth)) return 2;
      const rlimit few{64, 64};
      if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return 3;
      c.remove(tree);
      return 0;
    });
    EXPECT_EQ(code, 0) << "2: the tree could not be made, 3: the limit could not be set";
    EXPECT_EQ(names_in(dir.path()), c.left);
    if (fs::is_directory(fs::symlink_status(tree))) {
      EXPECT_TRUE(fs::is_empty(tree));
      remove_tree_forcibly(tree);  // whatever a failure left, also beyond the longest path
    }
  }
}

// Everything under `root` as relative paths, mounts entered.
std::set<std::string> paths_under(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(e.path().lexically_relative(root).string());
  return out;
}

// Runs `removal` on `tree` in a mount namespace of its own, once `mount` has made its mounts there,
// and answers what is left under `tree` as the namespace sees it: nothing when this system allows
// no such namespace. `mount` answers 0, or a code of its own that fails the test.
std::optional<std::set<std::string>> left_in_own_mounts(const fs::path& tree, const std::function<int()>& mount,
                                                        const Removal& removal) {
  const fs::path seen_file = tree.parent_path() / "seen";
  const auto code = test::run_with_own_mounts([&] {
    if (const int made = mount(); made != 0) return made;
    removal.remove(tree);
    std::ofstream seen(seen_file);
    for (const auto& path : paths_under(tree)) seen << path << '\n';
    return 0;
  });
  if (!code) return std::nullopt;
  EXPECT_EQ(code, 0) << "the mounts could not be made";
  std::ifstream seen(seen_file);
  std::set<std::string> left;
  for (std::string line; std::getline(seen, line);) left.insert(line);
  return left;
}

// A file system mounted inside the tree is left whole: "saves" is a folder from elsewhere bound onto
// it (on the tree's own device), "cache" a tmpfs. Only the mount points and what they hold stay.
TEST(RemoveTreeForcibly, StaysOnTheTreesOwnFileSystem) {
  const std::set<std::string> outside_entries = {"a", "b", "sub", "sub/c", "sub/d"};
  for (const Removal& removal : kRemovals) {
    SCOPED_TRACE(removal.what);
    test::ScratchDir dir;
    const fs::path outside = dir / "outside";
    const fs::path tree = dir / "tree";
    fs::create_directories(outside / "sub");
    for (const char* file : {"a", "b", "sub/c", "sub/d"}) std::ofstream(outside / file) << "kept";
    for (const char* folder : {"folder", "saves", "cache", "deep/er"}) fs::create_directories(tree / folder);
    for (const char* file : {"file", "folder/file", "deep/er/file"}) std::ofstream(tree / file) << "gone";
    fs::permissions(outside, static_cast<fs::perms>(0555));
    const auto left = left_in_own_mounts(
        tree,
        [&] {
          if (::mount(outside.c_str(), (tree / "saves").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
              ::mount("scratch", (tree / "cache").c_str(), "tmpfs", 0, "mode=0700") != 0) {
            return 2;
          }
          std::ofstream(tree / "cache/kept") << "kept";
          return 0;
        },
        removal);
    if (!left) GTEST_SKIP() << "this system allows no mount namespace of its own";
    std::set<std::string> expected = {"cache", "cache/kept", "saves"};
    for (const auto& entry : outside_entries) expected.insert("saves/" + entry);
    EXPECT_EQ(*left, expected);
    EXPECT_EQ(paths_under(outside), outside_entries);
    EXPECT_EQ(test::file_mode(outside), 0555U);
    fs::permissions(outside, fs::perms::owner_all);
  }
}

// Deeper than the removal holds folders open, so that it finds folders again through "..".
constexpr int kOverlayTreeDepth = 40;

// The tree on an overlay whose layers lie on two file systems (the disk below, a tmpfs above), as
// a live system's root is: its folders show the overlay's device, its files their layer's. All of
// it goes, files of either layer and locked folders at any depth, but for a tmpfs mounted inside.
TEST(RemoveTreeForcibly, OnAnOverlayOverTwoFileSystems) {
  for (const Removal& removal : kRemovals) {
    SCOPED_TRACE(removal.what);
    test::ScratchDir dir;
    const fs::path tree = dir / "tree";
    const fs::path upper = dir / "upper";
    fs::create_directories(upper);
    fs::create_directories(tree);
    ASSERT_TRUE(test::make_deep_tree(tree / "deep", kOverlayTreeDepth));
    for (const char* folder : {"cache", "locked/inner"}) fs::create_directories(tree / folder);
    for (const char* file : {"file", "locked/file", "locked/inner/file"}) std::ofstream(tree / file) << "lower";
    fs::permissions(tree / "locked", static_cast<fs::perms>(0555));
    const auto left = left_in_own_mounts(
        tree,
        [&] {
          if (!test::overlay_on_two_file_systems(tree, upper)) return 2;
          // The upper layer holds files of its own, also in a folder that lies only in the lower one.
          std::ofstream(tree / "new") << "upper";
          std::ofstream(tree / "deep/d/d/new") << "upper";
          struct stat folder {};
          struct stat lower_file {};
          struct stat upper_file {};
          if (::stat(tree.c_str(), &folder) != 0 || ::stat((tree / "file").c_str(), &lower_file) != 0 ||
              ::stat((tree / "new").c_str(), &upper_file) != 0 || lower_file.st_dev == folder.st_dev ||
              upper_file.st_dev == folder.st_dev) {
            return 3;
          }
          if (::mount("scratch", (tree / "cache").c_str(), "tmpfs", 0, "mode=0700") != 0) return 4;
          std::ofstream(tree / "cache/kept") << "kept";
          return 0;
        },
        removal);
    if (!left) GTEST_SKIP() << "this system allows no mount namespace of its own";
    EXPECT_EQ(*left, (std::set<std::string>{"cache", "cache/kept"}))
        << "2: no overlay could be made, 3: the overlay shows its files with its own device, 4: no tmpfs";
    fs::permissions(tree / "locked", fs::perms::owner_all);
  }
}

// A btrfs subvolume is a file system of its own on the tree's mount, with a device of its own, as
// `rm --one-file-system` sees it: it is left whole, at the top of the tree and deeper than the
// removal holds folders open; the rest of the tree goes.
TEST(RemoveTreeForcibly, LeavesABtrfsSubvolumeWhole) {
  std::string deep = "deep";
  for (int level = 0; level < kOverlayTreeDepth / 2; ++level) deep += "/d";
  for (const Removal& removal : kRemovals) {
    SCOPED_TRACE(removal.what);
    test::ScratchDir dir;
    const fs::path tree = dir / "tree";
    fs::create_directories(tree);
    const auto left = left_in_own_mounts(
        tree,
        [&] {
          if (!test::btrfs_at(tree, dir / "btrfs.img")) return 2;
          if (!test::make_deep_tree(tree / "deep", kOverlayTreeDepth)) return 3;
          if (!test::make_subvolume(tree / "sub") || !test::make_subvolume(tree / deep / "sub")) return 4;
          fs::create_directories(tree / "sub/inner");
          fs::create_directories(tree / "locked/inner");
          for (const char* file : {"sub/kept", "sub/inner/kept"}) std::ofstream(tree / file) << "kept";
          std::ofstream(tree / deep / "sub/kept") << "kept";
          for (const char* file : {"file", "locked/file", "locked/inner/file"}) std::ofstream(tree / file) << "gone";
          fs::permissions(tree / "locked", static_cast<fs::perms>(0555));
          return 0;
        },
        removal);
    if (!left) GTEST_SKIP() << "this system allows no mount namespace of its own";
    std::set<std::string> expected = {"sub", "sub/inner", "sub/inner/kept", "sub/kept"};
    // The folders on the way to the deep subvolume stay, since it stays in them.
    for (fs::path up = deep; !up.empty(); up = up.parent_path()) expected.insert(up.string());
    expected.insert(deep + "/sub");
    expected.insert(deep + "/sub/kept");
    EXPECT_EQ(*left, expected) << "2: no btrfs on a loop device, 3: no deep tree, 4: no subvolume";
  }
}

}  // namespace
}  // namespace zl
