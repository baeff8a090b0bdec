// What an install removes, at any depth and under a low limit of open files: a runtime archive with
// one very deep path and no java, and a game folder as deep under a forced clean. The install is
// called directly so that the lowered limit applies to it alone.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>
#include <string>

#include "install/install_base.h"
#include "install_fixture.h"
#include "support/deep_tree.h"
#include "support/fake_settings.h"
#include "support/headless_app.h"

namespace zl {
namespace {

namespace fs = std::filesystem;
using test::InstallHome;
using test::InstallServices;
using test::ModFile;

const ModFile kDeepTreeCore{"/moddata/orvikcore-1.0.jar", "core mod 1.0"};

// The removals must not need a descriptor per level: the trees below are far deeper than this.
constexpr rlim_t kFewOpenFiles = 64;

// The limit of open files lowered for this process while it lives.
class FewOpenFiles {
 public:
  FewOpenFiles() {
    ::getrlimit(RLIMIT_NOFILE, &old_);
    const rlimit few{kFewOpenFiles, old_.rlim_max};
    lowered_ = ::setrlimit(RLIMIT_NOFILE, &few) == 0;
  }
  ~FewOpenFiles() { ::setrlimit(RLIMIT_NOFILE, &old_); }
  FewOpenFiles(const FewOpenFiles&) = delete;
  FewOpenFiles& operator=(const FewOpenFiles&) = delete;
  bool lowered() const { return lowered_; }

 private:
  rlimit old_{};
  bool lowered_ = false;
};

// Nested folders "d/d/.../" as deep as a path under `base` may go (an archive's names must stay
// shorter than the longest path), and never deeper than the 1,990 levels a hostile archive used.
std::string deep_folders(const fs::path& base) {
  const auto room = static_cast<std::size_t>(PATH_MAX) - base.native().size() - 200;
  std::string path;
  for (std::size_t level = 0; level < std::min<std::size_t>(1990, room / 2); ++level) path += "d/";
  return path;
}

// Deeper than a path may be long, as a game folder may well be.
constexpr int kDeepGameFolder = 3000;

Result<InstallState> install_with_few_open_files(const InstallHome& home, const InstallServices& s, bool force_clean) {
  PackManifest manifest;
  manifest.version = "1.0";
  manifest.jarUrl = s.url(kDeepTreeCore.path);
  test::HeadlessApp app(test::fake_settings(s.server));
  const FewOpenFiles few;
  EXPECT_TRUE(few.lowered());
  return install_base_blocking(app, home.layout(), system_temp_dir(), manifest, force_clean);
}

TEST(DeepTrees, RuntimeArchiveWithOneVeryDeepPathAndNoJavaLeavesNothing) {
  InstallHome home;
  InstallServices s;
  s.serve(kDeepTreeCore);
  const std::string good = s.runtime_archive;
  const std::string deep = deep_folders(home.install_dir() / "runtime/java17.unpacking-1/jdk");
  ASSERT_GT(deep.size(), 1000U);
  s.serve_runtime(test::make_tar({{.name = "jdk/" + deep + "file", .data = "no java here"}}));

  const auto refused = install_with_few_open_files(home, s, false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "No se encontro java despues de extraer");
  EXPECT_TRUE(fs::is_empty(home.install_dir() / "runtime"));

  s.serve_runtime(good);
  const auto installed = install_with_few_open_files(home, s, false);
  ASSERT_TRUE(installed.ok()) << installed.error();
  std::set<std::string> in_runtime;
  for (const auto& entry : fs::directory_iterator(home.install_dir() / "runtime")) {
    in_runtime.insert(entry.path().filename().string());
  }
  EXPECT_EQ(in_runtime, std::set<std::string>{"java17"});
}

TEST(DeepTrees, ForcedCleanRemovesAGameFolderOfAnyDepth) {
  InstallHome home;
  InstallServices s;
  s.serve(kDeepTreeCore);
  ASSERT_TRUE(install_with_few_open_files(home, s, false).ok());
  ASSERT_TRUE(test::make_deep_tree(home.game() / "saves", kDeepGameFolder));

  const auto cleaned = install_with_few_open_files(home, s, true);
  ASSERT_TRUE(cleaned.ok()) << cleaned.error();
  EXPECT_FALSE(fs::exists(home.game() / "saves"));
  EXPECT_TRUE(fs::exists(home.mods() / "orvikcore-1.0.jar"));
}

}  // namespace
}  // namespace zl
