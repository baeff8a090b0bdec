// check_install_health through zelto-invoke: the real dispatcher, a temporary home, real files.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/run_capture.h"
#include "support/temp_home.h"
#include "tree_fixture.h"

namespace zl {
namespace {

using test::TreeEntry;

// SHA-256 of "abc".
const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kAbcUpper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";

std::string answer(const char* installed, bool core, bool auth, bool fabric, bool ready) {
  const auto b = [](bool v) { return v ? "true" : "false"; };
  return std::string("{\"ok\":{\"installedVersion\":") + installed + ",\"coreOk\":" + b(core) +
         ",\"authOk\":" + b(auth) + ",\"fabricOk\":" + b(fabric) + ",\"ready\":" + b(ready) + "}}\n";
}

std::string check(const std::string& args_json) {
  return test::run_capture({ZELTO_INVOKE_PATH, "check_install_health", args_json}).out;
}

TEST(CheckInstallHealth, AnswersFromRecordAndModsFolder) {
  struct Case {
    const char* what;
    std::optional<std::string> installed;  // installed.json
    std::vector<TreeEntry> install_dir;    // entries under the install directory
    std::string manifest;
    std::string expected;
  };
  const std::string installed_1 = R"({"version":"1.0","javaPath":"/j","fabricVersion":"0.14.21"})";
  const std::string auth_abc = R"("authJarUrl":"u","authSha256":")" + kAbc + "\"";
  const Case cases[] = {
      {"only a version, no record", std::nullopt, {}, R"({"version":"1.0"})", answer("null", 1, 1, 1, 0)},
      {"same version, no addresses, no mods folder",
       installed_1,
       {},
       R"({"version":"1.0"})",
       answer("\"1.0\"", 1, 1, 1, 1)},
      {"recorded version with a trailing blank",
       R"({"version":"1.0 "})",
       {},
       R"({"version":"1.0"})",
       answer("\"1.0 \"", 1, 1, 1, 0)},
      {"record without a version", R"({"javaPath":"/j"})", {}, R"({"version":"1.0"})", answer("null", 1, 1, 1, 0)},
      {"malformed record", "{\"version\":\"1.0\",", {}, R"({"version":"1.0"})", answer("null", 1, 1, 1, 0)},
      {"core jar missing, the others still computed",
       installed_1,
       {{"game/mods/zelto-auth.jar", TreeEntry::File, "abc"}},
       R"({"version":"1.0","jarUrl":"u",)" + auth_abc + R"(,"fabricJarUrl":"f"})",
       answer("\"1.0\"", 0, 1, 0, 0)},
      {"all three in place, hash in upper case",
       installed_1,
       {{"game/mods/orvikcore-1.0.jar", TreeEntry::File, "x"},
        {"game/mods/zelto-auth-2.jar", TreeEntry::File, "abc"},
        {"game/mods/fabric-api-0.92.jar", TreeEntry::File, "abc"}},
       R"({"version":"1.0","jarUrl":"u","authJarUrl":"a","authSha256":")" + kAbcUpper +
           R"(","authVersion":"2","fabricJarUrl":"f","fabricSha256":")" + kAbc + R"(","fabricVersion":"0.92"})",
       answer("\"1.0\"", 1, 1, 1, 1)},
      {"expected hash with a trailing blank",
       installed_1,
       {{"game/mods/zelto-auth.jar", TreeEntry::File, "abc"}},
       R"({"version":"1.0","authJarUrl":"a","authSha256":")" + kAbc + R"( "})",
       answer("\"1.0\"", 1, 0, 1, 0)},
      {"empty auth version names zelto-auth-.jar",
       installed_1,
       {{"game/mods/zelto-auth-.jar", TreeEntry::File, "abc"}},
       R"({"version":"1.0","authJarUrl":"a","authVersion":""})",
       answer("\"1.0\"", 1, 1, 1, 1)},
      {"empty auth version and only the versionless jar",
       installed_1,
       {{"game/mods/zelto-auth.jar", TreeEntry::File, "abc"}},
       R"({"version":"1.0","authJarUrl":"a","authVersion":""})",
       answer("\"1.0\"", 1, 0, 1, 0)},
      {"directory named like the core jar",
       installed_1,
       {{"game/mods/orvikcore-1.0.jar", TreeEntry::Dir, ""}},
       R"({"version":"1.0","jarUrl":"u"})",
       answer("\"1.0\"", 1, 1, 1, 1)},
      {"directory named like the auth jar, no hash asked",
       installed_1,
       {{"game/mods/zelto-auth.jar", TreeEntry::Dir, ""}},
       R"({"version":"1.0","authJarUrl":"a"})",
       answer("\"1.0\"", 1, 1, 1, 1)},
      {"link to the core jar elsewhere",
       installed_1,
       {{"elsewhere.jar", TreeEntry::File, "x"},
        {"game/mods/orvikcore-1.0.jar", TreeEntry::Link, "../../elsewhere.jar"}},
       R"({"version":"1.0","jarUrl":"u"})",
       answer("\"1.0\"", 1, 1, 1, 1)},
      {"broken link named like the core jar",
       installed_1,
       {{"game/mods/orvikcore-1.0.jar", TreeEntry::Link, "gone.jar"}},
       R"({"version":"1.0","jarUrl":"u"})",
       answer("\"1.0\"", 0, 1, 1, 0)},
      {"mods folder with older jars only",
       installed_1,
       {{"game/mods/orvikcore-0.9.jar", TreeEntry::File, "x"},
        {"game/mods/zelto-auth-1.jar", TreeEntry::File, "abc"},
        {"game/mods/fabric-api-0.90.jar", TreeEntry::File, "abc"}},
       R"({"version":"1.0","jarUrl":"u","authJarUrl":"a","authVersion":"2","fabricJarUrl":"f","fabricVersion":"0.92"})",
       answer("\"1.0\"", 0, 0, 0, 0)},
      {"text file named like the auth jar",
       installed_1,
       {{"game/mods/zelto-auth.jar", TreeEntry::File, "not a jar\n"}},
       R"({"version":"1.0",)" + auth_abc + "}",
       answer("\"1.0\"", 1, 0, 1, 0)},
      {"array form of ten",
       installed_1,
       {},
       R"(["1.0",null,null,null,null,null,null,null,null,null])",
       answer("\"1.0\"", 1, 1, 1, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempHome home;
    const auto dir = home.install_dir();
    if (c.installed) test::write_bytes(dir / "installed.json", *c.installed);
    test::make_tree(dir, c.install_dir);
    const auto before = test::read_tree(home.path());
    EXPECT_EQ(check("{\"manifest\":" + c.manifest + "}"), c.expected);
    EXPECT_EQ(test::read_tree(home.path()), before);  // nothing created, changed or removed
  }
}

TEST(CheckInstallHealth, UnhashableJarFailsTheCall) {
  // As root no permission bits stop a read; a folder of the jar's name opens and then fails to read.
  struct Case {
    const char* what;
    std::vector<TreeEntry> mods;
  };
  const Case cases[] = {
      {"auth jar is a folder; the Fabric API jar is never looked at", {{"zelto-auth.jar", TreeEntry::Dir, ""}}},
      {"Fabric API jar is a folder",
       {{"zelto-auth.jar", TreeEntry::File, "abc"}, {"fabric-api.jar", TreeEntry::Dir, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempHome home;
    test::make_tree(home.install_dir() / "game/mods", c.mods);
    EXPECT_EQ(check(R"({"manifest":{"version":"1.0","authJarUrl":"a","authSha256":")" + kAbc +
                    R"(","fabricJarUrl":"f","fabricSha256":")" + kAbc + "\"}}"),
              "{\"err\":\"Is a directory (os error 21)\"}\n");
  }
}

TEST(CheckInstallHealth, ManifestIsDecodedFirst) {
  test::TempHome home;
  const std::pair<std::string, std::string> cases[] = {
      {R"({"manifest":{"version":null}})", "invalid type: null, expected a string"},
      {R"({"manifest":{}})", "missing field `version`"},
      {R"({"manifest":{"version":"1","jarUrl":5}})", "invalid type: integer `5`, expected a string"},
      {R"({})", "command check_install_health missing required key manifest"},
  };
  for (const auto& [args, reason] : cases) {
    EXPECT_EQ(check(args), "{\"err\":\"invalid args `manifest` for command `check_install_health`: " + reason + "\"}\n")
        << args;
  }
}

}  // namespace
}  // namespace zl
