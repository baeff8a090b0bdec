#include "install/find_java.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "support/temp_home.h"
#include "support/unprivileged.h"
#include "tree_fixture.h"

namespace zl {
namespace {

namespace fs = std::filesystem;
using test::TreeEntry;

// Each case's tree is made in "runtime"; "outside" beside it holds a java of its own.
TEST(FindJavaBinary, SearchesDepthFirstInsideTheRuntime) {
  struct Case {
    const char* what;
    std::vector<TreeEntry> tree;
    std::optional<std::string> found;  // relative to the runtime folder; the real file when reached by a link
  };
  const Case cases[] = {
      {"macOS layout with a link inside",
       {{"jdk-17.0.9+9-jre/Contents/Home/bin/java", TreeEntry::File, "#!"},
        {"jdk-17.0.9+9-jre/Contents/Home/lib/libjli.dylib", TreeEntry::File, ""},
        {"jdk-17.0.9+9-jre/Contents/MacOS/libjli.dylib", TreeEntry::Link, "../Home/lib/libjli.dylib"}},
       "jdk-17.0.9+9-jre/Contents/Home/bin/java"},
      {"upper-case Windows name", {{"jre/bin/JAVA.EXE", TreeEntry::File, ""}}, "jre/bin/JAVA.EXE"},
      {"a folder's own file before its subfolders",
       {{"java", TreeEntry::File, ""}, {"a/java", TreeEntry::File, ""}, {"b/c/java", TreeEntry::File, ""}},
       "java"},
      {"names that only resemble",
       {{"bin/javac", TreeEntry::File, ""}, {"bin/java.sh", TreeEntry::File, ""}},
       std::nullopt},
      {"a folder named java is searched, not yielded", {{"java/bin/Java", TreeEntry::File, ""}}, "java/bin/Java"},
      {"empty runtime", {}, std::nullopt},
      {"link to a folder inside is followed",
       {{"store/bin/java", TreeEntry::File, ""}, {"current", TreeEntry::Link, "store"}},
       "store/bin/java"},
      {"link to a file inside is yielded",
       {{"store/java-17", TreeEntry::File, ""}, {"bin/java", TreeEntry::Link, "../store/java-17"}},
       "store/java-17"},
      {"link to a folder outside is not followed", {{"jre", TreeEntry::Link, "../outside"}}, std::nullopt},
      {"absolute link outside is not followed", {{"jre", TreeEntry::Link, "/"}}, std::nullopt},
      {"link named java to a file outside is not yielded",
       {{"bin/java", TreeEntry::Link, "../../outside/bin/java"}},
       std::nullopt},
      {"broken link named java", {{"bin/java", TreeEntry::Link, "missing"}}, std::nullopt},
      {"loops end",
       {{"a/up", TreeEntry::Link, ".."}, {"a/self", TreeEntry::Link, "."}, {"a/b/c/top", TreeEntry::Link, "../../.."}},
       std::nullopt},
      {"loops end and java is still found",
       {{"a/up", TreeEntry::Link, ".."},
        {"a/b/back", TreeEntry::Link, "../.."},
        {"a/b/c/bin/java", TreeEntry::File, ""}},
       "a/b/c/bin/java"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempHome tmp;
    const auto runtime = tmp.path() / "runtime";
    fs::create_directories(runtime);
    test::make_tree(tmp.path(), {{"outside/bin/java", TreeEntry::File, "not the runtime's"}});
    test::make_tree(runtime, c.tree);
    const auto found = find_java_binary(runtime);
    ASSERT_EQ(found.has_value(), c.found.has_value()) << found.value_or("none");
    if (!found) continue;
    EXPECT_EQ(fs::canonical(*found), fs::canonical(runtime / *c.found));
    EXPECT_EQ(found->rfind(runtime.string() + "/", 0), 0U) << *found;  // a path under the folder searched
  }
}

TEST(FindJavaBinary, RuntimeReachedThroughALink) {
  test::TempHome tmp;
  test::make_tree(tmp.path(), {{"real/jre/Contents/Home/bin/java", TreeEntry::File, ""},
                               {"real/jre/current", TreeEntry::Link, "Contents/Home"},
                               {"runtime", TreeEntry::Link, "real/jre"}});
  const auto found = find_java_binary(tmp.path() / "runtime");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(fs::canonical(*found), fs::canonical(tmp.path() / "real/jre/Contents/Home/bin/java"));
}

// Whether find_java_binary finds a java, run in a child that cannot open folders whose permission
// bits forbid it: root passes every such check, so as root the child becomes "nobody" first.
std::optional<bool> found_by_unprivileged(const fs::path& runtime) {
  const auto code = test::run_unprivileged([&] { return find_java_binary(runtime).has_value() ? 0 : 1; });
  if (!code || *code > 1) return std::nullopt;
  return *code == 0;
}

TEST(FindJavaBinary, UnlistableFolderEndsTheSearch) {
  test::TempHome tmp;
  const auto runtime = tmp.path() / "runtime";
  test::make_tree(runtime, {{"open/bin/java", TreeEntry::File, ""}});
  // Several locked folders, so that whatever order the file system lists them in, one is almost
  // surely searched before "open".
  for (int i = 0; i < 8; ++i) fs::create_directories(runtime / ("locked-" + std::to_string(i)) / "inner");
  fs::permissions(tmp.path(), fs::perms::all);
  const auto reachable = test::check_unprivileged_access(runtime, R_OK | X_OK);
  ASSERT_TRUE(reachable.ok()) << reachable.error();
  std::vector<std::string> listed;
  for (const auto& e : fs::directory_iterator(runtime)) {
    listed.push_back(e.path().filename().string());
    if (listed.back() != "open") fs::permissions(e.path(), fs::perms::none);
  }
  const auto found = found_by_unprivileged(runtime);
  for (const auto& name : listed) fs::permissions(runtime / name, fs::perms::owner_all);
  ASSERT_TRUE(found.has_value()) << "could not run the search without privileges";
  // The folder listed last is searched first: java is found only when "open" is listed last.
  EXPECT_EQ(*found, listed.back() == "open");
}

// A folder that can be listed but not searched shows its entries' names only: none of them can be
// examined, so none is a java, whatever it really is.
TEST(FindJavaBinary, EntryThatCannotBeExaminedIsNoJava) {
  struct Case {
    const char* what;
    TreeEntry java;
    unsigned bin_mode;
    bool found;
  };
  const Case cases[] = {
      {"link inside, folder searchable", {"jdk/bin/java", TreeEntry::Link, "../lib/java-17"}, 0755, true},
      {"link inside, folder not searchable", {"jdk/bin/java", TreeEntry::Link, "../lib/java-17"}, 0655, false},
      {"link to a program, folder not searchable", {"jdk/bin/java", TreeEntry::Link, "/bin/sh"}, 0655, false},
      {"file, folder searchable", {"jdk/bin/java", TreeEntry::File, "#!"}, 0755, true},
      {"file, folder not searchable", {"jdk/bin/java", TreeEntry::File, "#!"}, 0655, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempHome tmp;
    const auto runtime = tmp.path() / "runtime";
    test::make_tree(runtime, {{"jdk/lib/java-17", TreeEntry::File, "#!"}, c.java});
    fs::permissions(runtime / "jdk/bin", static_cast<fs::perms>(c.bin_mode));
    const auto given = test::give_to_unprivileged(tmp.path());
    ASSERT_TRUE(given.ok()) << given.error();
    const auto found = found_by_unprivileged(runtime);
    ASSERT_TRUE(found.has_value()) << "could not run the search without privileges";
    EXPECT_EQ(*found, c.found);
  }
}

TEST(FindJavaBinary, MissingOrPlainFileGivesNone) {
  test::TempHome tmp;
  EXPECT_FALSE(find_java_binary(tmp.path() / "missing").has_value());
  test::write_bytes(tmp.path() / "java", "");
  EXPECT_FALSE(find_java_binary(tmp.path() / "java").has_value());
}

}  // namespace
}  // namespace zl
