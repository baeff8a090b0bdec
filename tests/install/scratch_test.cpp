// The install's scratch folder: its name, its mode, and that a taken name is never used again.
#include "install/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/fake_server.h"
#include "support/temp_home.h"

namespace zl {
namespace {

namespace fs = std::filesystem;

TEST(CreateScratchDir, NewPrivateFolderEvenWhenTheNameIsTaken) {
  struct Case {
    const char* what;
    std::vector<std::string> taken;  // folders already in the temporary folder, each with a jar in it
    std::string made;
  };
  // The name is a fixed prefix and the number passed in; each taken name moves on to the next
  // suffix, counted from 1. With the bare name and -1 both taken, -2 is made.
  const Case cases[] = {
      {"free", {}, "orvik-launcher-1700000000123"},
      {"same millisecond", {"orvik-launcher-1700000000123"}, "orvik-launcher-1700000000123-1"},
      {"suffixes taken too",
       {"orvik-launcher-1700000000123", "orvik-launcher-1700000000123-1"},
       "orvik-launcher-1700000000123-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir temp;
    for (const auto& name : c.taken) {
      fs::create_directory(temp / name);
      // The jar has the very name that fabric_installer("0.11.2") gives, so a reused folder would
      // pass this foreign file off as the installer.
      std::ofstream(temp / name / "fabric-installer-0.11.2.jar") << "prepared by someone else";
    }
    const auto scratch = create_scratch_dir(temp.path(), 1700000000123);
    ASSERT_TRUE(scratch.ok()) << scratch.error();
    EXPECT_EQ(scratch->dir, temp / c.made);
    EXPECT_TRUE(fs::is_empty(scratch->dir));
    // Mode 0700 gives access to the owner alone.
    EXPECT_EQ(test::file_mode(scratch->dir), 0700U);
    EXPECT_EQ(scratch->fabric_installer("0.11.2"), temp / c.made / "fabric-installer-0.11.2.jar");
  }
}

TEST(CreateScratchDir, MissingTemporaryFolderIsMade) {
  test::ScratchDir temp;
  // Neither a nor a/b exists yet, so both levels have to be created.
  const auto scratch = create_scratch_dir(temp / "a/b", 5);
  ASSERT_TRUE(scratch.ok()) << scratch.error();
  EXPECT_EQ(scratch->dir, temp / "a/b/orvik-launcher-5");

  std::ofstream(temp / "file") << "x";
  // A file in the parent's place is reported as an error at once; trying further suffixes could
  // not help.
  const auto under_file = create_scratch_dir(temp / "file", 5);
  ASSERT_FALSE(under_file.ok());
  EXPECT_EQ(under_file.error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace zl
