// An install whose folder lies on an overlay with its layers on two file systems (the disk below, a
// tmpfs above, as a live system's root is), where folders show the overlay's device and files their
// layer's: what a forced clean or a runtime replacement removes still goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "install_fixture.h"
#include "support/mount_namespace.h"

namespace zl {
namespace {

namespace fs = std::filesystem;
using test::InstallHome;
using test::InstallServices;
using test::ModFile;

const ModFile kOverlayCore{"/moddata/orvikcore-1.0.jar", "core mod 1.0"};

// What an install run on the overlay answered, and what it left there.
struct OverlayInstall {
  test::InstallRun run;
  std::set<std::string> left;  // under the install folder, as relative paths
};

// Lays the overlay over the install folder as it is, in a mount namespace of its own, and installs
// there; nothing when this system allows no such namespace.
std::optional<OverlayInstall> install_on_overlay(const InstallHome& home, const fs::path& settings, bool force_clean,
                                                 const std::string& manifest_url) {
  const fs::path upper = home.path() / "overlay-upper";
  const fs::path out_file = home.path() / "overlay-run";
  const fs::path left_file = home.path() / "overlay-left";
  fs::create_directories(upper);
  const auto code = test::run_with_own_mounts([&] {
    if (!test::overlay_on_two_file_systems(home.install_dir(), upper)) return 2;
    const auto run =
        test::invoke_install(settings, test::install_args({{"version", "1.0"}, {"jarUrl", manifest_url}}, force_clean));
    std::ofstream(out_file) << run.out;
    std::ofstream left(left_file);
    for (const auto& e : fs::recursive_directory_iterator(home.install_dir())) {
      left << e.path().lexically_relative(home.install_dir()).string() << '\n';
    }
    return 0;
  });
  if (!code) return std::nullopt;
  EXPECT_EQ(code, 0) << "no overlay could be made";
  OverlayInstall result{test::parse_run(test::read_bytes(out_file)), {}};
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
    ASSERT_TRUE(first.ok) << first.out;
    c.before(home);
    const int fetched = s.server.count(test::kReleaseAssetPath);

    const auto on_overlay = install_on_overlay(home, settings, c.force_clean, s.url(kOverlayCore.path));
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

}  // namespace
}  // namespace zl
