// The launcher manifest's rules and the update it offers over version 0.0.1.
#include "update/launcher_manifest.h"

#include <gtest/gtest.h>

#include "update/update_check.h"

namespace zl {
namespace {

// A bare member without outer braces, so that the cases can splice it into a manifest after the
// fields they vary.
constexpr const char* kEntries = R"("platforms":{"darwin-x86_64":{"url":"https://h/mac.tar.gz","signature":"c2ln"}})";

// All fields empty means that the manifest was accepted but offers nothing newer.
struct ManifestOutcome {
  std::string error;    // empty: no failure
  std::string version;  // empty: no update
  std::string url;
  std::optional<std::string> notes;
};

// Flattens the steps into one value: a parse error and a rule error both land in `error`, and the
// current version is fixed at 0.0.1.
ManifestOutcome check(const std::string& text) {
  const auto doc = parse_json(text);
  if (!doc.ok()) return {doc.error(), "", "", {}};
  const auto offer = offered_update(*doc, *parse_semver("0.0.1"));
  if (!offer.ok()) return {offer.error(), "", "", {}};
  // The result holds an optional: the outer check is for failure, this one for a valid manifest
  // without an update.
  if (!*offer) return {};
  return {"", to_string((*offer)->version), (*offer)->download.url, (*offer)->notes};
}

std::string with_version(const std::string& version) { return R"({"version":")" + version + R"(",)" + kEntries + "}"; }

TEST(LauncherManifest, VersionOrderAgainstTheCurrentOne) {
  struct Case {
    std::string version;
    std::string offered;  // empty: no update
  };
  const Case cases[] = {
      {"0.0.1", ""},
      {"0.0.0", ""},
      {"0.0.1-rc.1", ""},
      {"0.0.1+build.7", "0.0.1+build.7"},  // build metadata counts, compared last
      {"0.0.2-rc.1", "0.0.2-rc.1"},
      {"1.2.0", "1.2.0"},
      {"v1.2.0", "1.2.0"},
      {"vv1.2.0", "1.2.0"},
      {"0.1.0", "0.1.0"},
  };
  for (const auto& c : cases) {
    const auto got = check(with_version(c.version));
    // An older or equal version is not an error, so this has to hold for the rows without an offer
    // too.
    EXPECT_EQ(got.error, "") << c.version;
    EXPECT_EQ(got.version, c.offered) << c.version;
  }
}

// The `-app` key wins over the plain one, though it comes second in the first manifest. The
// top-level `url` and `signature` serve only when `platforms` is absent or null; an empty
// `platforms` object is a failure and does not fall back to them.
TEST(LauncherManifest, PlatformChoice) {
  struct Case {
    std::string manifest;
    std::string url;    // of the download taken
    std::string error;  // or the failure
  };
  // Lists the keys in the order in which they are tried.
  const std::string none_found =
      "none of the platform keys `darwin-x86_64-app`, `darwin-x86_64` was found in the `platforms` object of the "
      "launcher manifest";
  const Case cases[] = {
      {R"({"version":"1.0.0","platforms":{"darwin-x86_64":{"url":"https://h/b","signature":"s"},
          "darwin-x86_64-app":{"url":"https://h/a","signature":"s"}}})",
       "https://h/a", ""},
      {R"({"version":"1.0.0","platforms":{"darwin-x86_64":{"url":"https://h/b","signature":"s"}}})", "https://h/b", ""},
      {R"({"version":"1.0.0","platforms":{"darwin-aarch64":{"url":"https://h/c","signature":"s"}}})", "", none_found},
      {R"({"version":"1.0.0","platforms":{}})", "", none_found},
      {R"({"version":"1.0.0","url":"https://h/top","signature":"s"})", "https://h/top", ""},
      // With `platforms`, the top-level pair is not used.
      {R"({"version":"1.0.0","url":"https://h/top","signature":"s","platforms":{
          "darwin-x86_64":{"url":"https://h/b","signature":"s"}}})",
       "https://h/b", ""},
      {R"({"version":"1.0.0","platforms":null,"url":"https://h/top","signature":"s"})", "https://h/top", ""},
      {R"({"version":"1.0.0","signature":"s"})", "", "the `url` field was not set on the updater response"},
      {R"({"version":"1.0.0","url":"https://h/top"})", "", "the `signature` field was not set on the updater response"},
      // An older manifest is read by the same rules, but its platforms are not looked at.
      {R"({"version":"0.0.1","platforms":{"darwin-aarch64":{"url":"https://h/c","signature":"s"}}})", "", ""},
      {R"({"version":"0.0.1"})", "", "the `url` field was not set on the updater response"},
  };
  // Both fields are compared in each row, so a failure must come without a url and a success
  // without an error text. The row for 0.0.1 with a foreign platform expects both empty: no
  // update, and no complaint about the platform.
  for (const auto& c : cases) {
    const auto got = check(c.manifest);
    EXPECT_EQ(got.error, c.error) << c.manifest;
    EXPECT_EQ(got.url, c.url) << c.manifest;
  }
}

// The platform entries are checked even for systems other than the one in use: a `linux-x86_64`
// entry without a url fails the whole manifest.
TEST(LauncherManifest, RulesAndTheirTexts) {
  struct Case {
    std::string manifest;
    std::string error;  // the whole text, or its beginning when it ends with "..."
  };
  // Closes a manifest with valid platform entries, so that the field written before it is the only
  // thing that can be refused.
  const std::string e = std::string(",") + kEntries + "}";
  const Case cases[] = {
      {"not json", "..."},
      {"[]", "invalid type: sequence, expected struct LauncherManifest"},
      {"\"1.2.0\"", "invalid type: string \"1.2.0\", expected struct LauncherManifest"},
      {"null", "invalid type: null, expected struct LauncherManifest"},
      {std::string("{") + kEntries + "}", "missing field `version`"},
      {R"({"version":5)" + e, "invalid type: integer `5`, expected a string"},
      {R"({"version":"1.2")" + e,
       "invalid value for `version`: unexpected end of input while parsing patch version number"},
      {R"({"version":"v")" + e, "invalid value for `version`: empty string, expected a semver version"},
      {R"({"version":"1.2.3-")" + e, "invalid value for `version`: empty identifier segment in pre-release"},
      {R"({"version":" 1.2.3")" + e, "invalid value for `version`: ..."},
      {R"({"version":"1.0.0","name":"1.0.0")" + e, "duplicate field `version`"},
      {R"({"version":"1.0.0","notes":7)" + e, "invalid type: integer `7`, expected a string"},
      {R"({"version":"1.0.0","pub_date":"yesterday")" + e, "invalid value for `pub_date`..."},
      {R"({"version":"1.0.0","pub_date":"2024-02-30T10:00:00Z")" + e, "invalid value for `pub_date`: day out of range"},
      {R"({"version":"1.0.0","pub_date":true)" + e, "invalid type: boolean `true`, expected a string"},
      {R"({"version":"1.0.0","platforms":[]})", "invalid type: sequence, expected a map"},
      {R"({"version":"1.0.0","platforms":{"darwin-x86_64":"https://h/b"}})",
       "invalid type: string \"https://h/b\", expected struct PlatformEntry"},
      {R"({"version":"1.0.0","platforms":{"darwin-x86_64":{"url":"https://h/b"}}})", "missing field `signature`"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})", "missing field `url`"},
      {R"({"version":"1.0.0","platforms":{"darwin-x86_64":{"url":"no address","signature":"s"}}})",
       "invalid value for `url`: ..."},
      {R"({"version":"1.0.0","url":5,"signature":"s"})", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    const auto got = check(c.manifest);
    // Needed for the `...` row, whose empty beginning would match an empty error as well.
    ASSERT_FALSE(got.error.empty()) << c.manifest;
    const auto dots = c.error.rfind("...");
    // The npos test is not redundant: for a two-character text `size() - 3` wraps round to npos
    // and would equal a failed search.
    if (dots != std::string::npos && dots == c.error.size() - 3) {
      // rfind from position 0 can match only at the start, so this tests the beginning. "invalid
      // value for `version`: ..." is compared up to the space before the dots.
      EXPECT_EQ(got.error.rfind(c.error.substr(0, dots), 0), 0U) << c.manifest << " -> " << got.error;
    } else {
      EXPECT_EQ(got.error, c.error) << c.manifest;
    }
  }
}

TEST(LauncherManifest, NotesAndNameAreCarried) {
  // `name` is read as another spelling of `version`, which is why giving both is a duplicate field
  // in the test above. kEntries becomes a std::string because a literal and a pointer cannot be
  // added.
  const auto named = check(R"({"name":"v2.0.0","notes":"Arreglos",)" + std::string(kEntries) + "}");
  EXPECT_EQ(named.error, "");
  EXPECT_EQ(named.version, "2.0.0");
  EXPECT_EQ(named.notes, std::optional<std::string>("Arreglos"));
  // Null notes count as absent, and a date with a fraction of a second and a zone offset is
  // accepted.
  const auto dated = check(R"({"version":"2.0.0","notes":null,"pub_date":"2024-05-01T12:30:00.5+02:00",)" +
                           std::string(kEntries) + "}");
  EXPECT_EQ(dated.error, "");
  EXPECT_EQ(dated.notes, std::nullopt);
}

}  // namespace
}  // namespace zl
