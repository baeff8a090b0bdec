// Where the launcher keeps things, and how the install directory comes into being.
#include "app/layout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/headless_app.h"
#include "support/temp_home.h"

namespace zl {
namespace {

namespace fs = std::filesystem;

// Sets the file-creation mask for one test and puts the old one back.
class Umask {
 public:
  // umask sets the new mask and returns the previous one, so a single call both applies and saves.
  // The mask belongs to the whole process, which is why the destructor must restore it even when
  // an ASSERT leaves the test early.
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }
  // A copy would restore the mask a second time when destroyed.
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

// Each row gives only the part after the install directory, and the empty first row pins the
// directory itself. An asset object is filed under the first two digits of its hash, so bdf48e...
// goes into bd/.
TEST(Layout, NamesEveryPlaceUnderTheInstallDirectory) {
  const Layout l = Layout::in_app_data_dir("/data");
  const std::string root = "/data/Zelto Launcher";
  const struct {
    fs::path path;
    const char* expected;
  } cases[] = {
      {l.install_dir, ""},
      {l.installed_json(), "/installed.json"},
      {l.profile_json(), "/profile.json"},
      {l.runtime_dir(), "/runtime"},
      {l.java_runtime_dir(), "/runtime/java17"},
      {l.logs_dir(), "/logs"},
      {l.launch_log(1700000000), "/logs/launch-1700000000.log"},
      {l.game_dir(), "/game"},
      {l.mods_dir(), "/game/mods"},
      {l.config_dir(), "/game/config"},
      {l.orvikcore_config(), "/game/config/orvikcore.json"},
      {l.auth_token_file(), "/game/config/zelto-auth.json"},
      {l.natives_dir(), "/game/natives"},
      {l.libraries_dir(), "/game/libraries"},
      {l.versions_dir(), "/game/versions"},
      {l.version_dir("fabric-loader-0.16.9-1.20.1"), "/game/versions/fabric-loader-0.16.9-1.20.1"},
      {l.version_json("1.20.1"), "/game/versions/1.20.1/1.20.1.json"},
      {l.version_jar("1.20.1"), "/game/versions/1.20.1/1.20.1.jar"},
      {l.assets_dir(), "/game/assets"},
      {l.asset_indexes_dir(), "/game/assets/indexes"},
      {l.asset_index("5"), "/game/assets/indexes/5.json"},
      {l.asset_objects_dir(), "/game/assets/objects"},
      {l.asset_object("bdf48ef6b5d0d23bbb02e17d04865216179f510a"),
       "/game/assets/objects/bd/bdf48ef6b5d0d23bbb02e17d04865216179f510a"},
      {l.assets_marker(), "/game/assets/.orvik_assets_ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.path.string(), root + c.expected);
  // This place is fixed and lies outside the install directory, so it needs no Layout object.
  EXPECT_EQ(Layout::jna_dir(), fs::path("/tmp/orvik-launcher-jna"));
}

// XDG_DATA_HOME wins only when it is an absolute path; unset, relative and empty values fall back
// to .local/share under HOME. With an absolute value an empty HOME does no harm.
TEST(Layout, BaseDirectoriesFollowXdgThenHome) {
  test::TempHome home;
  const std::string h = home.path().string();
  const struct {
    const char* xdg;   // nullptr: unset
    const char* home;  // nullptr: unset
    std::string data;
  } cases[] = {
      {nullptr, h.c_str(), h + "/.local/share"},
      {"/x/data", h.c_str(), "/x/data"},
      {"relative", h.c_str(), h + "/.local/share"},
      {"", h.c_str(), h + "/.local/share"},
      {"/x/data", "", "/x/data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    c.xdg ? ::setenv("XDG_DATA_HOME", c.xdg, 1) : ::unsetenv("XDG_DATA_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    EXPECT_EQ(app_data_dir(), fs::path(c.data));
    test::HeadlessApp app;
    EXPECT_EQ(resolve_layout(app)->install_dir, fs::path(c.data) / "Zelto Launcher");
  }
  ::setenv("HOME", h.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(xdg_base_dir("XDG_CONFIG_HOME", ".config"), fs::path("/x/config"));
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(xdg_base_dir("XDG_CONFIG_HOME", ".config"), fs::path(h + "/.config"));
  // Without HOME the user database's entry decides.
  ::unsetenv("HOME");
  ASSERT_TRUE(home_dir());
  EXPECT_NE(home_dir()->string(), "");
}

TEST(Layout, CreatesTheInstallDirectoryForItsOwnerAlone) {
  test::TempHome home;
  // With mask 0 the modes asked for reach the disk unchanged: 0700 for the install directory, 0777
  // for its parents. Under a mask of 022 the parents would show 0755 instead.
  const Umask open_mask(0);
  const Layout layout = home.layout();
  ASSERT_TRUE(create_install_dir(layout).ok());
  EXPECT_EQ(test::file_mode(layout.install_dir), 0700U);
  EXPECT_EQ(test::file_mode(layout.install_dir.parent_path()), 0777U);  // missing parents as any folder
  ASSERT_TRUE(create_install_dir(layout).ok());                         // already there: fine

  // A folder that is already there keeps its permissions.
  fs::remove(layout.install_dir);
  // With mask 0 this folder starts as 0777, and the chmod then gives it 0755. That differs from
  // the 0700 used for a new directory, so a changed mode would show up.
  fs::create_directory(layout.install_dir);
  ::chmod(layout.install_dir.c_str(), 0755);
  ASSERT_TRUE(create_install_dir(layout).ok());
  EXPECT_EQ(test::file_mode(layout.install_dir), 0755U);

  // A file in its place is refused, as any folder creation refuses it.
  fs::remove(layout.install_dir);
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the call below.
  std::ofstream(layout.install_dir) << "x";
  const auto r = create_install_dir(layout);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace zl

namespace zl {
namespace {

// "." and ".." are refused as whole names, not as prefixes, so "..a" passes. The explicit length 3
// keeps the NUL and the b; built from the bare literal, the string would be just "a" and would
// test nothing about NUL.
TEST(IsPlainName, OneComponentOnly) {
  const struct {
    std::string name;
    bool plain;
  } cases[] = {
      {"1.20.1", true},
      {"fabric-loader-0.14.21-1.20.1", true},
      {"..a", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"/", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_plain_name(c.name), c.plain) << c.name;
}

}  // namespace
}  // namespace zl
