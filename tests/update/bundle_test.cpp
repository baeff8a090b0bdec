// The bundle folder: which running program counts as inside one, where links lead, and the swap
// that puts the old bundle back when the new one cannot be moved in.
#include "update/bundle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/fake_server.h"
#include "update/link_check.h"

namespace zl {
namespace {

namespace fs = std::filesystem;

// The file name and its parent folder must both match exactly, including case, and the program
// must lie directly in the bundle. A refusal repeats the path it was given, so the whole text is
// compared.
TEST(Bundle, RunningProgramMustBeTheBundlesExecutable) {
  const struct {
    const char* executable;
    const char* bundle;  // null when refused
  } cases[] = {
      {"/Applications/Zelto Launcher/zelto-launcher", "/Applications/Zelto Launcher"},
      {"/home/ana/Zelto Launcher/zelto-launcher", "/home/ana/Zelto Launcher"},
      {"/usr/bin/zelto-launcher", nullptr},
      {"/Applications/Zelto Launcher/zelto-invoke", nullptr},
      {"/Applications/Zelto Launcher/bin/zelto-launcher", nullptr},
      {"/Applications/zelto launcher/zelto-launcher", nullptr},
      // What /proc/self/exe shows once an earlier update removed the old bundle.
      {"/Applications/.zelto-update-Ab12Cd/old/zelto-launcher (deleted)", nullptr},
  };
  for (const auto& c : cases) {
    const auto r = bundle_of(c.executable);
    if (c.bundle == nullptr) {
      ASSERT_FALSE(r.ok()) << c.executable;
      EXPECT_EQ(r.error(),
                std::string("the running program ") + c.executable +
                    " is not the zelto-launcher of a \"Zelto Launcher\" bundle folder, so nothing was replaced");
    } else {
      ASSERT_TRUE(r.ok()) << c.executable << ": " << r.error();
      EXPECT_EQ(*r, fs::path(c.bundle));
    }
  }
}

// An absolute target counts as outside even when it points into the bundle, and a loop counts as
// outside as well. A target that does not exist is judged by where its path would lead.
TEST(Bundle, WhereLinksLead) {
  const test::ScratchDir dir;
  const fs::path root = dir / "Zelto Launcher";
  fs::create_directories(root / "sub" / "deep");
  std::ofstream(root / "zelto-launcher") << "x";
  const struct {
    const char* link;
    std::string target;
    bool outside;
  } cases[] = {
      {"same", "zelto-launcher", false},
      {"sub/up-and-back", "../zelto-launcher", false},
      {"sub/deep/winding", "../../sub/../zelto-launcher", false},
      {"missing", "not/there", false},
      {"here", ".", false},
      {"absolute", "/etc", true},
      {"absolute-inside", (root / "zelto-launcher").string(), true},
      {"up", "..", true},
      {"sub/up-twice", "../..", true},
      {"through-here", "here/..", true},
      {"sub/through-parent-link", "../here/../x", true},
      {"missing-then-up", "not/../../x", true},
      {"loop-a", "loop-b", true},
      {"loop-b", "loop-a", true},
  };
  // All links exist before the first check because some lead through others. For
  // `sub/through-parent-link`, `../here` arrives at the root again, since `here` is `.`, and the
  // next `..` leaves it; merely cancelling `here/..` in the text would give `../x`, which looks
  // inside.
  for (const auto& c : cases) fs::create_symlink(c.target, root / c.link);
  for (const auto& c : cases) EXPECT_EQ(link_leads_outside(root, root / c.link), c.outside) << c.link;
}

// Both calls use the same bundle and the same place for the old one, so the second also shows that
// a failed swap can be followed by another attempt.
TEST(Bundle, SwapMovesTheNewBundleInAndPutsTheOldBackOnFailure) {
  const test::ScratchDir dir;
  const fs::path bundle = dir / "Zelto Launcher";
  const fs::path staging = dir / ".staging";
  fs::create_directories(bundle);
  fs::create_directories(staging / "new" / "Zelto Launcher");
  std::ofstream(bundle / "old.txt") << "old";
  std::ofstream(staging / "new" / "Zelto Launcher" / "new.txt") << "new";

  // Nothing to move in: the old bundle goes back where it was.
  const auto failed = swap_bundle(bundle, staging / "missing", staging / "old");
  // `staging/missing` was never created, which makes the move of the new bundle fail after a valid
  // old one was found.
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Failed to move the new app into place");
  EXPECT_TRUE(fs::exists(bundle / "old.txt"));
  // The old bundle was moved back, not copied, so its temporary place is free for the next call.
  EXPECT_FALSE(fs::exists(staging / "old"));

  const auto swapped = swap_bundle(bundle, staging / "new" / "Zelto Launcher", staging / "old");
  ASSERT_TRUE(swapped.ok()) << swapped.error();
  EXPECT_TRUE(fs::exists(bundle / "new.txt"));
  // A successful swap keeps the old bundle at the third path; removing it is left to the caller.
  EXPECT_TRUE(fs::exists(staging / "old" / "old.txt"));
}

}  // namespace
}  // namespace zl
