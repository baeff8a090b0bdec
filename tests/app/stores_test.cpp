// installed.json, profile.json and the install directory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include "app/install_state.h"
#include "app/layout.h"
#include "app/profile.h"
#include "core/files/fs.h"
#include "support/headless_app.h"
#include "support/temp_home.h"
#include "support/temp_layout.h"

namespace zl {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders and replaces earlier content. The temporary stream closes at the
// end of the statement, so callers can read the file at once.
void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Dereferences the result without a check, so it is meant for files the test expects to exist.
std::string read_text(const fs::path& p) { return *read_file(p); }

TEST(InstallDir, FollowsXdgThenHome) {
  test::TempHome home;
  test::HeadlessApp app;
  EXPECT_EQ(*resolve_install_dir(app), home.install_dir());
  ::setenv("XDG_DATA_HOME", "/data/xdg", 1);
  EXPECT_EQ(*resolve_install_dir(app), fs::path("/data/xdg/Zelto Launcher"));
  ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(*resolve_install_dir(app), home.install_dir());
  ::setenv("HOME", "", 1);  // empty: the user database's home
  // XDG_DATA_HOME is still relative here, so neither variable helps. Joining the empty HOME as it
  // stands would give /.local/share/Zelto Launcher, which the last check rules out.
  auto from_db = resolve_install_dir(app);
  ASSERT_TRUE(from_db.ok());
  EXPECT_EQ(from_db->filename(), "Zelto Launcher");
  EXPECT_NE(*from_db, fs::path("/.local/share/Zelto Launcher"));
}

// Without a file the two directories still come from the layout and the other fields are null.
// Asking must not create the install directory.
TEST(InstallState, AnswersDirectoriesWithoutAStoredFile) {
  const test::TempLayout temp;
  auto s = get_install_state(temp.layout);
  ASSERT_TRUE(s.ok());
  const std::string dir = temp.layout.install_dir.string();
  EXPECT_EQ(to_json(*s), "{\"installDir\":\"" + dir +
                             "\",\"installedVersion\":null,\"javaPath\":null,\"fabricVersion\":null,\"gameDir\":\"" +
                             dir + "/game\"}");
  EXPECT_FALSE(fs::exists(temp.layout.install_dir));
}

TEST(InstallState, WritesSortedKeysAndReadsItBack) {
  const test::TempLayout temp;
  const Layout& layout = temp.layout;
  const fs::path dir = layout.install_dir;
  // write_install_state does not create the directory, so the test has to.
  fs::create_directories(dir);
  ASSERT_TRUE(write_install_state(layout, "1.2", "/j/bin/java", "", std::nullopt).ok());
  const std::string text = read_text(dir / "installed.json");
  // installedAt varies from run to run, so its digits are cut out of the file and put back into
  // the expected text. The key with its quotes, colon and space is 15 characters long, so the
  // number starts at at + 15 and ends before the next comma.
  const std::size_t at = text.find("\"installedAt\": ");
  ASSERT_NE(at, std::string::npos);
  const std::string seconds = text.substr(at + 15, text.find(',', at) - at - 15);
  EXPECT_EQ(text, "{\n  \"fabricVersion\": \"\",\n  \"installedAt\": " + seconds +
                      ",\n  \"javaPath\": \"/j/bin/java\",\n  \"sourceUrl\": null,\n  \"version\": \"1.2\"\n}");
  const auto stored = read_install_state(layout);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->version, "1.2");
  EXPECT_EQ(stored->fabricVersion, "");  // empty, not absent

  ASSERT_TRUE(write_install_state(layout, "2", "j", "0.14", std::string("https://x/y")).ok());
  EXPECT_NE(read_text(dir / "installed.json").find("\"sourceUrl\": \"https://x/y\""), std::string::npos);
}

// Unlike save_profile, which creates the install directory, this write needs it to exist already.
TEST(InstallState, WriteIntoMissingDirectoryFailsAndCreatesNothing) {
  const test::TempLayout temp;
  auto r = write_install_state(temp.layout, "1", "j", "f", std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(temp.layout.install_dir));
}

// In the object form fields may be missing and unknown keys are skipped, but a repeated key is
// refused even when it is unknown. The array form goes by position and needs three elements: two
// or four read as absent. White space after the value is accepted, other text is not.
TEST(InstallState, ReadingStoredFiles) {
  const test::TempLayout temp;
  const Layout& layout = temp.layout;
  const fs::path dir = layout.install_dir;
  const struct {
    std::string text;
    bool present;
    std::optional<std::string> version;
    std::optional<std::string> java;
  } cases[] = {
      {R"({"javaPath":"/j"})", true, std::nullopt, "/j"},
      {R"({"version":"1","installedAt":5,"sourceUrl":null,"other":{"a":[]}})", true, "1", std::nullopt},
      {R"(["1","/j",null])", true, "1", "/j"},
      {"{\"version\":\"1\"}\n  \n", true, "1", std::nullopt},
      {R"({"version":1})", false, {}, {}},
      {R"({"version":"1","version":"2"})", false, {}, {}},
      {R"({"version":"1","x":1,"x":2})", false, {}, {}},
      {R"(["1","/j"])", false, {}, {}},
      {R"(["1","/j",null,null])", false, {}, {}},
      {R"({"version":"1"} trailing)", false, {}, {}},
      {"", false, {}, {}},
      {"{\"version\":\"\xff\"}", false, {}, {}},  // not UTF-8
  };
  for (const auto& c : cases) {
    write_text(dir / "installed.json", c.text);
    const auto s = read_install_state(layout);
    ASSERT_EQ(s.has_value(), c.present) << c.text;
    // Rows that read as absent stop here, since s then holds nothing to dereference.
    if (!s) continue;
    EXPECT_EQ(s->version, c.version) << c.text;
    EXPECT_EQ(s->javaPath, c.java) << c.text;
  }
  // An unreadable "file" (a directory) reads as absent too.
  fs::remove(dir / "installed.json");
  fs::create_directories(dir / "installed.json");
  EXPECT_FALSE(read_install_state(layout));
}

TEST(Profile, DefaultWithoutFileAndNothingCreated) {
  const test::TempLayout temp;
  const Layout& layout = temp.layout;
  auto p = get_profile(layout);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(
      to_json(*p),
      R"({"mode":"offline","username":null,"uuid":null,"deviceId":null,"accessToken":null,"refreshToken":null,"expiresAt":null,"skinUrl":null})");
  EXPECT_FALSE(fs::exists(layout.install_dir));
}

TEST(Profile, SaveWritesOwnerOnlyFileAndReadsBack) {
  const test::TempLayout temp;
  const Layout& layout = temp.layout;
  LauncherProfile p = default_profile();
  p.username = "Ste\"ve/\x01";
  p.expiresAt = 18446744073709551615ULL;
  ASSERT_TRUE(save_profile(layout, p).ok());
  const fs::path file = layout.install_dir / "profile.json";
  EXPECT_EQ(test::file_mode(file), 0600U);
  EXPECT_EQ(read_text(file),
            "{\n  \"mode\": \"offline\",\n  \"username\": \"Ste\\\"ve/\\u0001\",\n  \"uuid\": null,\n  \"deviceId\": "
            "null,\n  \"accessToken\": null,\n  \"refreshToken\": null,\n  \"expiresAt\": 18446744073709551615,\n  "
            "\"skinUrl\": null\n}");
  auto back = get_profile(layout);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(to_json(*back), to_json(p));
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(layout.install_dir), fs::directory_iterator()), 1);
}

// A creation mode applies only to a new file, so simply opening and overwriting the old one would
// leave it at 0644.
TEST(Profile, RewriteNarrowsAWiderFile) {
  const test::TempLayout temp;
  const Layout& layout = temp.layout;
  write_text(layout.install_dir / "profile.json", "{}");
  ::chmod((layout.install_dir / "profile.json").c_str(), 0644);
  ASSERT_TRUE(save_profile(layout, default_profile()).ok());
  EXPECT_EQ(test::file_mode(layout.install_dir / "profile.json"), 0600U);
}

// mode must be present and a string, and the array form needs eight elements, so the rows with
// seven and nine are refused.
TEST(Profile, StoredFilesThatReadAsAbsent) {
  const test::TempLayout temp;
  const Layout& layout = temp.layout;
  const char* bad[] = {
      R"({"mode":null})",
      R"({"username":"x"})",
      R"({"mode":3})",
      R"({"mode":"premium","mode":"offline"})",
      R"(["offline",null,null,null,null,null,null])",
      R"(["offline",null,null,null,null,null,null,null,null])",
      R"({"mode":"premium"}x)",
  };
  for (const char* text : bad) {
    write_text(layout.install_dir / "profile.json", text);
    EXPECT_EQ(get_profile(layout)->mode, "offline") << text;
    // Where the text itself says offline, the check above would also pass if the file had been
    // accepted. An empty result here shows that it was refused and the default used.
    EXPECT_FALSE(read_profile(layout)) << text;
  }
  write_text(layout.install_dir / "profile.json", R"(["premium","a",null,null,null,null,null,null])");
  EXPECT_EQ(get_profile(layout)->username, "a");
}

TEST(Profile, FailedWriteKeepsThePreviousFile) {
  const test::TempLayout temp;
  const Layout& layout = temp.layout;
  LauncherProfile before = default_profile();
  before.username = "kept";
  ASSERT_TRUE(save_profile(layout, before).ok());
  const std::string old_text = read_text(layout.install_dir / "profile.json");

  // A file-size limit makes the write fail part-way, as a full disk would.
  LauncherProfile big = default_profile();
  // 65536 bytes, far beyond the 4096-byte limit set below, so the write cannot fit.
  big.username = std::string(std::size_t{64} * 1024, 'x');
  // Past the limit the kernel sends SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write fails with EFBIG, error 27, and save_profile can report it.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // Only the soft limit is lowered, because a process may raise that again up to its hard limit.
  // The limit holds for the whole process, so it is put back before an assertion can leave the
  // test.
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto r = save_profile(layout, big);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "File too large (os error 27)");
  EXPECT_EQ(read_text(layout.install_dir / "profile.json"), old_text);
  // A single entry means the partly written data was removed as well.
  EXPECT_EQ(std::distance(fs::directory_iterator(layout.install_dir), fs::directory_iterator()), 1);
}

TEST(Profile, SaveWhereTheDirectoryCannotBeCreated) {
  const test::ScratchDir dir;
  write_text(dir / "data", "a file where the folder should be");
  // The install directory would be data/Zelto Launcher, below a plain file, so creating it fails
  // with ENOTDIR, error 20.
  auto r = save_profile(Layout::in_app_data_dir(dir / "data"), default_profile());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace zl
