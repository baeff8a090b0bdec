/*
 * Runs ensure_orvikcore_config on a game folder in a temporary home and compares
 * config/orvikcore.json, or the tree around it, with the expected bytes. Small helpers build its
 * two inputs: settings with the base of the manifest URL, and a pack manifest with an optional
 * Fabric API version. The tests cover the merge into an existing file, input that has to fail
 * without changing the tree, a write that breaks off, and the file mode after a rewrite.
 */
#include "install/orvikcore_config.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <optional>
#include <string>

#include "support/temp_home.h"
#include "tree_fixture.h"

namespace zl {
namespace {

namespace fs = std::filesystem;

Settings mod_data(const std::string& base) {
  Settings s;
  s.modDataBase = base;
  return s;
}

// With std::nullopt the expected allowExtraMods names no Fabric API jar; with "1" it holds
// fabric-api-1.jar.
PackManifest manifest(std::optional<std::string> fabric_version) {
  PackManifest m;
  m.version = "1.0";
  m.fabricVersion = std::move(fabric_version);
  return m;
}

// The base given to mod_data gets /moddata/orvikcore-manifest.json appended; the expected texts
// embed this member whole, key and value.
const char* const kUrl = R"("manifestUrl": "https://mods.test/moddata/orvikcore-manifest.json")";

TEST(EnsureOrvikcoreConfig, WritesTheManagedKeysAndKeepsTheRest) {
  struct Case {
    const char* what;
    std::optional<std::string> before;  // the file's bytes, if any
    std::optional<std::string> fabric_version;
    std::string after;
  };
  // Compared byte for byte: keys sorted, two spaces of indent, no newline after the closing brace.
  const std::string fresh =
      std::string("{\n  \"allowExtraMods\": [\n    \"orvik_auth\"\n  ],\n  ") + kUrl + ",\n  \"strictMods\": true\n}";
  // Each managed key has its own rule. manifestUrl is overwritten; strictMods becomes true only
  // when the key is absent, so false and null both stay; allowExtraMods gains just the entries it
  // lacks, matched as exact strings. Content that does not parse to a JSON object is replaced
  // whole.
  const Case cases[] = {
      {"no file", std::nullopt, std::nullopt, fresh},
      {"no file, with a Fabric API version", std::nullopt, "0.92.2+1.20.1",
       std::string("{\n  \"allowExtraMods\": [\n    \"orvik_auth\",\n    \"fabric-api-0.92.2+1.20.1.jar\"\n  ],\n  ") +
           kUrl + ",\n  \"strictMods\": true\n}"},
      {"user keys kept and sorted at every depth, manifestUrl replaced",
       R"({"strictMods":false,"zeta":{"b":1,"a":[{"y":2,"x":1}]},"manifestUrl":"http://old","allowExtraMods":[]})",
       std::nullopt,
       std::string("{\n  \"allowExtraMods\": [\n    \"orvik_auth\"\n  ],\n  ") + kUrl +
           ",\n  \"strictMods\": false,\n  \"zeta\": {\n    \"a\": [\n      {\n        \"x\": 1,\n        \"y\": 2\n"
           "      }\n    ],\n    \"b\": 1\n  }\n}"},
      {"entries already listed are not added twice", R"({"allowExtraMods":["fabric-api-1.jar","orvik_auth"]})", "1",
       std::string("{\n  \"allowExtraMods\": [\n    \"fabric-api-1.jar\",\n    \"orvik_auth\"\n  ],\n  ") + kUrl +
           ",\n  \"strictMods\": true\n}"},
      {"other case and other types do not count", R"({"allowExtraMods":["ORVIK_AUTH",5,null]})", std::nullopt,
       std::string("{\n  \"allowExtraMods\": [\n    \"ORVIK_AUTH\",\n    5,\n    null,\n    \"orvik_auth\"\n  ],\n  ") +
           kUrl + ",\n  \"strictMods\": true\n}"},
      {"a list that is no list stays, strictMods of any type stays",
       R"({"allowExtraMods":"orvik_auth","strictMods":null})", "1",
       std::string("{\n  \"allowExtraMods\": \"orvik_auth\",\n  ") + kUrl + ",\n  \"strictMods\": null\n}"},
      {"an array is replaced", "[1,2]", std::nullopt, fresh},
      {"broken JSON is replaced", "{\"strictMods\":false", std::nullopt, fresh},
      {"empty file is replaced", "", std::nullopt, fresh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempHome tmp;
    const Layout layout{tmp.path()};
    const auto game = layout.game_dir();
    const auto file = game / "config/orvikcore.json";
    if (c.before) test::write_bytes(file, *c.before);
    const auto first = ensure_orvikcore_config(mod_data("https://mods.test"), layout, manifest(c.fabric_version));
    ASSERT_TRUE(first.ok()) << first.error();
    // The whole folder is compared, so a temporary file left beside the config fails the test too.
    EXPECT_EQ(test::read_tree(game / "config"), (std::map<std::string, std::string>{{"orvikcore.json", c.after}}));
    // A second run with the same manifest gives the same file.
    ASSERT_TRUE(ensure_orvikcore_config(mod_data("https://mods.test"), layout, manifest(c.fabric_version)).ok());
    EXPECT_EQ(test::read_tree(game / "config"), (std::map<std::string, std::string>{{"orvikcore.json", c.after}}));
  }
}

TEST(EnsureOrvikcoreConfig, UnreadableFileFailsAndStays) {
  struct Case {
    const char* what;
    std::vector<test::TreeEntry> game;
    std::string error;
  };
  // Bytes that are not UTF-8 are an error here, unlike broken JSON, which is replaced: the user's
  // file stays as it was.
  const Case cases[] = {
      {"invalid UTF-8",
       {{"config/orvikcore.json", test::TreeEntry::File, "{\"a\":\"\xff\"}"}},
       "stream did not contain valid UTF-8"},
      {"a folder of the file's name",
       {{"config/orvikcore.json", test::TreeEntry::Dir, ""}},
       "Is a directory (os error 21)"},
      {"config is a file", {{"config", test::TreeEntry::File, "x"}}, "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempHome tmp;
    const Layout layout{tmp.path()};
    const auto game = layout.game_dir();
    test::make_tree(game, c.game);
    const auto before = test::read_tree(game);
    const auto r = ensure_orvikcore_config(mod_data("https://mods.test"), layout, manifest(std::nullopt));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(test::read_tree(game), before);
  }
}

TEST(EnsureOrvikcoreConfig, FailedWriteKeepsThePreviousFile) {
  test::TempHome tmp;
  const Layout layout{tmp.path()};
  const auto game = layout.game_dir();
  const std::string before = R"({"custom":"a setting the user made","strictMods":false})";
  test::write_bytes(game / "config/orvikcore.json", before);
  // Root passes every permission check; a file-size limit below the new content fails the write.
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // A write past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Ignored, it lets
  // the write fail with EFBIG, the os error 27 expected below.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  // The old content takes 55 bytes and fits; the new manifestUrl member alone takes 66. Only the
  // soft limit is lowered, so it can be raised again without privileges.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is asserted only after the limit and the handler are put back, since a failing
  // ASSERT returns at once and would leave both in force for later tests.
  const auto r = ensure_orvikcore_config(mod_data("https://mods.test"), layout, manifest("0.92"));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "File too large (os error 27)");
  EXPECT_EQ(test::read_tree(game / "config"), (std::map<std::string, std::string>{{"orvikcore.json", before}}));
}

TEST(EnsureOrvikcoreConfig, RewriteKeepsTheFilesPermissions) {
  test::TempHome tmp;
  const Layout layout{tmp.path()};
  const auto game = layout.game_dir();
  const auto file = game / "config/orvikcore.json";
  test::write_bytes(file, "{}");
  // A new file under the common umask 022 would get 0644, so a rewrite through a fresh file that
  // forgot the old mode would show.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(ensure_orvikcore_config(mod_data("https://mods.test"), layout, manifest(std::nullopt)).ok());
  EXPECT_EQ(test::file_mode(file), 0600U);
}

}  // namespace
}  // namespace zl
