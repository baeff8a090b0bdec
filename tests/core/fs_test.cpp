// replace_file, the whole-file replacement behind every JSON file the program writes;
// create_fresh_dir, which never hands back a folder that was there before; remove_tree_forcibly and
// remove_dir_contents.
#include "core/files/fs.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_server.h"
#include "support/temp_home.h"
#include "support/unprivileged.h"

namespace zl {
namespace {

namespace fs = std::filesystem;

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
// anything else a file. Beside them lies "outside" (mode 0500, holding "keep"), which links among
// them lead to; it belongs to the same user, so only the removal's own care keeps it as it is.
struct RemovalCase {
  const char* what;
  std::vector<std::string> entries;
  std::map<std::string, unsigned> modes;  // applied after every entry is made, deepest first
};

// What a removal left: the names in the case's folder and in its "dir" (none when it is gone).
struct RemovalLeft {
  std::set<std::string> top;
  std::set<std::string> in_dir;
};

// Makes the case, runs `remove` on its folder as an ordinary user (root passes every permission
// check), checks that "outside" is as it was, and tells what is left.
RemovalLeft run_removal_case(const RemovalCase& c, const std::function<void(const fs::path&)>& remove) {
  test::ScratchDir dir;
  const fs::path outside = dir / "outside";
  fs::create_directory(outside);
  std::ofstream(outside / "keep") << "mine";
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
  EXPECT_EQ(names_in(outside), std::set<std::string>{"keep"});
  RemovalLeft left{names_in(dir.path()), {}};
  if (fs::is_directory(fs::symlink_status(dir / "dir"))) left.in_dir = names_in(dir / "dir");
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

}  // namespace
}  // namespace zl
