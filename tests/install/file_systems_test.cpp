// An install whose folder lies on a file system whose folders do not all show one device and one
// mount: what a forced clean or a runtime replacement removes still goes, and no more.
// - An overlay with its layers on two file systems (the disk below, a tmpfs above, as a live
//   system's root is), where folders show the overlay's device and files their layer's.
// - btrfs, where a subvolume shows a device of its own on its parent's mount.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "install_fixture.h"
#include "support/deep_tree.h"
#include "support/mount_namespace.h"

namespace zl {
namespace {

namespace fs = std::filesystem;
using test::InstallHome;
using test::InstallServices;
using test::ModFile;

const ModFile kOverlayCore{"/moddata/orvikcore-1.0.jar", "core mod 1.0"};

// What an install run in a mount namespace of its own answered, and what it left there.
struct InstallInOwnMounts {
  test::InstallRun run;
  std::set<std::string> left;  // under the install folder, as relative paths
};

// Runs `install` in a mount namespace of its own once `mount` has made its mounts there (and what
// else the case needs); nothing when this system allows no such namespace. `mount` answers 0, or a
// code of its own that fails the test, which `codes` explains.
std::optional<InstallInOwnMounts> install_in_own_mounts(const InstallHome& home, const std::function<int()>& mount,
                                                        const std::function<test::InstallRun()>& install,
                                                        const char* codes) {
  const fs::path out_file = home.path() / "own-mounts-run";
  const fs::path left_file = home.path() / "own-mounts-left";
  const auto code = test::run_with_own_mounts([&] {
    if (const int made = mount(); made != 0) return made;
    const auto run = install();
    std::ofstream(out_file) << run.out;
    std::ofstream left(left_file);
    for (const auto& e : fs::recursive_directory_iterator(home.install_dir())) {
      left << e.path().lexically_relative(home.install_dir()).string() << '\n';
    }
    return 0;
  });
  if (!code) return std::nullopt;
  EXPECT_EQ(code, 0) << codes;
  InstallInOwnMounts result{test::parse_run(test::read_bytes(out_file)), {}};
  std::ifstream left(left_file);
  for (std::string line; std::getline(left, line);) result.left.insert(line);
  return result;
}

TEST(InstallOnAnOverlay, ForcedCleanAndRuntimeReplacementRemoveWhatTheyReplace) {
  struct Case {
    const char* what;
    std::function<void(const InstallHome&)> before;
    bool force_clean;
  };
  const Case cases[] = {
      {"a forced clean takes the player's files and the runtime",
       [](const InstallHome& home) {
         test::write_bytes(home.game() / "saves/world/level.dat", "world");
         test::write_bytes(home.game() / "options.txt", "options");
       },
       true},
      {"a runtime without java is replaced",
       [](const InstallHome& home) {
         fs::remove_all(home.java17());
         test::write_bytes(home.java17() / "jdk-17/release", "JAVA_VERSION=\"17\"\n");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallHome home;
    InstallServices s;
    s.serve(kOverlayCore);
    const auto settings = s.settings_file(home.path());
    const auto first =
        test::invoke_install(settings, test::install_args({{"version", "1.0"}, {"jarUrl", s.url(kOverlayCore.path)}}));
    c.before(home);
    const int fetched = s.server.count(test::kReleaseAssetPath);

    const fs::path upper = home.path() / "overlay-upper";
    fs::create_directories(upper);
    const auto on_overlay = install_in_own_mounts(
        home, [&] { return test::overlay_on_two_file_systems(home.install_dir(), upper) ? 0 : 2; },
        [&] {
          return test::invoke_install(
              settings, test::install_args({{"version", "1.0"}, {"jarUrl", s.url(kOverlayCore.path)}}, c.force_clean));
        },
        "2: no overlay could be made");
    if (!on_overlay) GTEST_SKIP() << "this system allows no mount namespace of its own";
    EXPECT_TRUE(on_overlay->run.ok) << on_overlay->run.out;
    EXPECT_EQ(s.server.count(test::kReleaseAssetPath), fetched + 1) << "the runtime is fetched again";
    const std::set<std::string>& left = on_overlay->left;
    for (const char* gone : {"game/saves", "game/options.txt", "runtime/java17/jdk-17"}) {
      EXPECT_FALSE(left.contains(gone)) << gone;
    }
    std::set<std::string> in_runtime;
    for (const std::string& path : left) {
      if (fs::path(path).parent_path() == "runtime") in_runtime.insert(path);
    }
    EXPECT_EQ(in_runtime, std::set<std::string>{"runtime/java17"});
    EXPECT_TRUE(left.contains("runtime/java17/" + test::kJavaInArchive));
    EXPECT_TRUE(left.contains("game/mods/orvikcore-1.0.jar"));
  }
}

// Deeper than a removal holds folders open, so that it finds folders again through "..".
constexpr int kSubvolumeDepth = 20;

// A forced clean on btrfs leaves the subvolumes in the game folder whole, one at its top and one
// deep down, as it leaves any file system mounted there; all else of the player's goes.
TEST(InstallOnBtrfs, ForcedCleanLeavesSubvolumesWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can mount a file system image";
  InstallHome home;
  InstallServices s;
  s.serve(kOverlayCore);
  const auto settings = s.settings_file(home.path());
  const auto args = [&](bool force_clean) {
    return test::install_args({{"version", "1.0"}, {"jarUrl", s.url(kOverlayCore.path)}}, force_clean);
  };
  std::string deep = "game/deep";
  for (int level = 0; level < kSubvolumeDepth; ++level) deep += "/d";
  fs::create_directories(home.install_dir());
  const auto on_btrfs = install_in_own_mounts(
      home,
      [&] {
        if (!test::btrfs_at(home.install_dir(), home.path() / "btrfs.img")) return 2;
        if (!test::invoke_install(settings, args(false)).ok) return 3;
        if (!test::make_deep_tree(home.game() / "deep", 2 * kSubvolumeDepth)) return 4;
        if (!test::make_subvolume(home.game() / "sub") || !test::make_subvolume(home.install_dir() / deep / "sub")) {
          return 5;
        }
        test::write_bytes(home.game() / "sub/world/level.dat", "kept");
        test::write_bytes(home.install_dir() / deep / "sub/level.dat", "kept");
        test::write_bytes(home.game() / "saves/world/level.dat", "world");
        test::write_bytes(home.game() / "options.txt", "options");
        return 0;
      },
      [&] { return test::invoke_install(settings, args(true)); },
      "2: no btrfs on a loop device, 3: the first install failed, 4: no deep tree, 5: no subvolume");
  if (!on_btrfs) GTEST_SKIP() << "this system allows no mount namespace of its own";
  EXPECT_TRUE(on_btrfs->run.ok) << on_btrfs->run.out;
  EXPECT_EQ(s.server.count(test::kReleaseAssetPath), 2) << "the runtime is fetched again";
  const std::set<std::string>& left = on_btrfs->left;
  for (const std::string& kept : {std::string("game/sub/world/level.dat"), deep + "/sub/level.dat"}) {
    EXPECT_TRUE(left.contains(kept)) << kept;
  }
  for (const std::string& gone :
       {std::string("game/saves"), std::string("game/options.txt"), deep + "/f", deep + "/d"}) {
    EXPECT_FALSE(left.contains(gone)) << gone;
  }
  EXPECT_TRUE(left.contains("runtime/java17/" + test::kJavaInArchive));
  EXPECT_TRUE(left.contains("game/mods/orvikcore-1.0.jar"));
}

}  // namespace
}  // namespace zl
