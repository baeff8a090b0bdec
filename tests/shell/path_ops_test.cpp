/*
 * Pins the path helpers as pure text operations, with inputs and exact results in tables and
 * single checks. Splitting and normalizing look at the string alone, joining normalizes what it
 * has put together, and resolving also starts from a working directory passed in by the caller.
 * The last test sets environment variables of the process, which base_directory reads when called.
 */
#include "shell/path_ops.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Only path_normalize tidies: for "a//b/./c/.." it gives "a/b", while dirname cuts off the last
// part and leaves "a//b/./c" as it was.
TEST(PathOps, Lexical) {
  struct Case {
    const char* path;
    const char* normalize;
    const char* dirname;
    const char* basename;
    const char* extname;
  };
  const Case cases[] = {
      {"", ".", ".", "", ""},
      {"/", "/", "/", "", ""},
      {"a", "a", ".", "a", ""},
      {"/a/b/c.txt", "/a/b/c.txt", "/a/b", "c.txt", ".txt"},
      {"/a/b/", "/a/b", "/a", "b", ""},
      {"a//b/./c/..", "a/b", "a//b/./c", "..", ""},
      {"../../x", "../../x", "../..", "x", ""},
      {"/../x", "/x", "/..", "x", ""},
      {".bashrc", ".bashrc", ".", ".bashrc", ""},
      {"archive.tar.gz", "archive.tar.gz", ".", "archive.tar.gz", ".gz"},
      {"//a", "/a", "/", "a", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(zl::shell::path_normalize(c.path), c.normalize);
    EXPECT_EQ(zl::shell::path_dirname(c.path), c.dirname);
    EXPECT_EQ(zl::shell::path_basename(c.path, std::nullopt), c.basename);
    EXPECT_EQ(zl::shell::path_extname(c.path), c.extname);
  }
  EXPECT_EQ(zl::shell::path_basename("/x/y.txt", ".txt"), "y");
  // The suffix is not removed when it is the whole name, so the result is never empty here.
  EXPECT_EQ(zl::shell::path_basename("/x/.txt", ".txt"), ".txt");
  EXPECT_TRUE(zl::shell::path_is_absolute("/x"));
  EXPECT_FALSE(zl::shell::path_is_absolute("x/"));
}

TEST(PathOps, JoinAndResolve) {
  using V = std::vector<std::string>;
  EXPECT_EQ(zl::shell::path_join(V{"a", "b", "../c"}), "a/c");
  EXPECT_EQ(zl::shell::path_join(V{"/a", "", "b/"}), "/a/b");
  EXPECT_EQ(zl::shell::path_join(V{"", ""}), ".");
  EXPECT_EQ(zl::shell::path_resolve(V{"a", "b"}, "/cwd"), "/cwd/a/b");
  // A later absolute part discards what came before it: "/z" drops "/x" and "y", and "/cwd" is not
  // used.
  EXPECT_EQ(zl::shell::path_resolve(V{"/x", "y", "/z", "w"}, "/cwd"), "/z/w");
  EXPECT_EQ(zl::shell::path_resolve(V{}, "/cwd"), "/cwd");
  EXPECT_EQ(zl::shell::path_resolve(V{"../.."}, "/cwd"), "/");
}

TEST(PathOps, BaseDirectoriesFollowTheEnvironment) {
  setenv("HOME", "/home/u", 1);
  setenv("XDG_DATA_HOME", "/data", 1);
  // A relative value is passed over, so the config folder falls back to .config under HOME.
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(*zl::shell::base_directory("home", "id"), "/home/u");
  EXPECT_EQ(*zl::shell::base_directory("appData", "id"), "/data/id");
  EXPECT_EQ(*zl::shell::base_directory("appConfig", "id"), "/home/u/.config/id");
  const auto bad = zl::shell::base_directory("nowhere", "id");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "unknown base directory `nowhere`");
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
