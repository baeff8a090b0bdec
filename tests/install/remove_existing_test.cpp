/*
 * Runs each of the three removal functions on a fresh copy of the same mods folder and checks that
 * exactly the listed jars vanish, then tries a folder that does not exist and a path that is a
 * file. The expected tree is the one read before the call less the listed names, so both a jar
 * left behind and one removed in excess fail.
 */
#include "install/remove_existing.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/temp_home.h"
#include "tree_fixture.h"

namespace zl {
namespace {

using test::TreeEntry;

TEST(RemoveExisting, DeletesOnlyVersionedJarsOfItsComponent) {
  // A name has to match the component's prefix with its dash and the .jar ending, both
  // case-sensitive. A folder with such a name stays; a link goes, but its target
  // orvikcore-notes.txt remains.
  const std::vector<TreeEntry> mods = {
      {"orvikcore-1.0.jar", TreeEntry::File, "old"},
      {"orvikcore-0.9-beta.jar", TreeEntry::File, "older"},
      {"orvikcore-notes.txt", TreeEntry::File, "text"},
      {"orvikcore-1.0.JAR", TreeEntry::File, "upper case"},
      {"Orvikcore-1.0.jar", TreeEntry::File, "upper case"},
      {"orvikcore-dir.jar", TreeEntry::Dir, ""},
      {"orvikcore-link.jar", TreeEntry::Link, "orvikcore-notes.txt"},
      {"zelto-auth.jar", TreeEntry::File, "versionless"},
      {"zelto-auth-1.jar", TreeEntry::File, "old"},
      {"zelto-auth-2.jar.bak", TreeEntry::File, "backup"},
      {"fabric-api.jar", TreeEntry::File, "versionless"},
      {"fabric-api-0.90.jar", TreeEntry::File, "old"},
      {"fabric-api-\xff.jar", TreeEntry::File, "name not UTF-8"},
      {"other-mod.jar", TreeEntry::File, "kept"},
  };
  struct Case {
    const char* what;
    Result<void> (*remove)(const std::filesystem::path&);
    std::vector<std::string> removed;
  };
  const Case cases[] = {
      {"core", remove_existing_orvikcore, {"orvikcore-1.0.jar", "orvikcore-0.9-beta.jar", "orvikcore-link.jar"}},
      {"auth", remove_existing_auth, {"zelto-auth-1.jar"}},
      {"fabric", remove_existing_fabric, {"fabric-api-0.90.jar", "fabric-api-\xff.jar"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempHome tmp;
    const auto dir = tmp.path() / "mods";
    test::make_tree(dir, mods);
    auto expected = test::read_tree(dir);
    // An erase count of 1 proves the name was in the tree beforehand, so a misspelt row cannot
    // pass unnoticed.
    for (const auto& name : c.removed) EXPECT_EQ(expected.erase(name), 1U) << name;
    const auto r = c.remove(dir);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(test::read_tree(dir), expected);
  }
}

TEST(RemoveExisting, MissingFolderIsFineUnlistableFolderFails) {
  test::TempHome tmp;
  // With no folder there is nothing to remove, which counts as success.
  EXPECT_TRUE(remove_existing_orvikcore(tmp.path() / "no-mods").ok());
  test::write_bytes(tmp.path() / "mods", "a file where the folder should be");
  const auto r = remove_existing_auth(tmp.path() / "mods");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace zl
