/*
 * Checks the steps from launch values to finished arguments: joining jars into a class path,
 * gathering values and version document into a map from key to text, and putting those texts in
 * place of ${key}. Each step is tested apart from the others, so the filling test brings a small
 * map of its own. The map tests start from sample_values, which returns a fresh copy that a test
 * may change.
 */
#include "launch/arguments/placeholders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample_launch_values.h"

namespace zl {
namespace {

LaunchValues sample_values() {
  LaunchValues v = test::offline_launch_values();
  // Set by hand, so the map tests don't depend on build_classpath.
  v.classpath = "/l/a.jar:/l/b.jar:/v/client.jar";
  return v;
}

TEST(BuildClasspath, JoinsTheJarsWithTheClientJarLast) {
  EXPECT_EQ(build_classpath({"/g/libraries/a.jar", "/g/libraries/b.jar"}, "/g/versions/1.20.1/1.20.1.jar"),
            "/g/libraries/a.jar:/g/libraries/b.jar:/g/versions/1.20.1/1.20.1.jar");
  // No separator may precede the client jar: Java reads an empty class path element as the current
  // directory.
  EXPECT_EQ(build_classpath({}, "/v/client.jar"), "/v/client.jar");
  // Nothing is removed or reordered, repeated entries included.
  EXPECT_EQ(build_classpath({"b", "a", "b"}, "c"), "b:a:b:c");
  // The byte FF never occurs in UTF-8 and becomes U+FFFD, written EF BF BD.
  EXPECT_EQ(build_classpath({std::string("/g/\xff.jar")}, "/c.jar"), "/g/\xEF\xBF\xBD.jar:/c.jar");
}

TEST(BuildPlaceholderMap, HoldsTheNineteenValues) {
  const PlaceholderMap expected = {
      {"auth_player_name", "abc"},
      {"auth_uuid", "3d5cec06-bd15-31fa-982f-5dac8c06f1c7"},
      {"auth_access_token", "0"},
      {"user_type", "legacy"},
      {"version_name", "fabric-loader-0.14.21-1.20.1"},
      {"version_type", "release"},
      {"game_directory", "/home/p/Zelto Launcher/game"},
      {"assets_root", "/home/p/Zelto Launcher/game/assets"},
      {"assets_index_name", "5"},
      {"natives_directory", "/home/p/Zelto Launcher/game/natives"},
      {"library_directory", "/home/p/Zelto Launcher/game/libraries"},
      {"classpath", "/l/a.jar:/l/b.jar:/v/client.jar"},
      {"classpath_separator", ":"},
      {"launcher_name", "Zelto Launcher"},
      {"launcher_version", "0.0.1"},
      {"user_properties", "{}"},
      {"auth_session", "0"},
      {"clientid", ""},
      {"auth_xuid", ""},
  };
  // Whole maps are compared, so an extra key fails too. The "5" of assets_index_name comes from
  // the document's assetIndex.
  EXPECT_EQ(build_placeholder_map(sample_values(),
                                  read_version_document(Json::parse(R"({"assetIndex":{"id":"5","url":"u"}})"))),
            expected);
}

TEST(BuildPlaceholderMap, AssetIndexNameFallsBackWithoutATextId) {
  // The id is absent, a number, out of reach in a text, or the document is no object at all. None
  // supplies a text, so the launch values have to.
  for (const char* vanilla : {"{}", R"({"assetIndex":{"id":5}})", R"({"assetIndex":"5"})", "[]"}) {
    SCOPED_TRACE(vanilla);
    EXPECT_EQ(
        build_placeholder_map(sample_values(), read_version_document(Json::parse(vanilla))).at("assets_index_name"),
        "1.20");
  }
}

TEST(BuildPlaceholderMap, PathsWithInvalidBytesBecomeReplacementCharacters) {
  LaunchValues v = sample_values();
  // C3 opens a two-byte character, but "(" can't continue it. Only C3 is replaced and the bracket
  // stays.
  v.game_directory = std::string("/h/\xc3(/game");
  v.assets_directory = std::string("/h/\xc3(/game/assets");
  const auto map = build_placeholder_map(v, read_version_document(Json::object()));
  EXPECT_EQ(map.at("game_directory"), "/h/\xEF\xBF\xBD(/game");
  EXPECT_EQ(map.at("assets_root"), "/h/\xEF\xBF\xBD(/game/assets");
}

TEST(FillPlaceholders, ReplacesKnownKeysInsideOneArgument) {
  const PlaceholderMap map = {
      {"auth_player_name", "Ana María"},
      {"auth_access_token", "tok"},
      {"classpath", "/a b.jar:/c.jar"},
      {"natives_directory", "/g/natives"},
      {"clientid", ""},
      {"evil", "${auth_access_token}"},
  };
  struct Case {
    const char* argument;
    const char* expected;
  };
  // A known key with an empty value disappears, while an unknown key stays as written. In
  // "${x${clientid}}" the inner placeholder is filled with nothing, and the "${x}" left over is
  // not looked up again.
  const Case cases[] = {
      {"${classpath}", "/a b.jar:/c.jar"},
      {"-Djava.library.path=${natives_directory}", "-Djava.library.path=/g/natives"},
      {"${natives_directory}:${natives_directory}", "/g/natives:/g/natives"},
      {"${clientid}", ""},
      {"${resolution_width}", "${resolution_width}"},
      {"${}", "${}"},
      {"${classpath", "${classpath"},
      {"$classpath}", "$classpath}"},
      {"$${classpath}", "$/a b.jar:/c.jar"},
      {"${x${clientid}}", "${x}"},
      {"${auth_player_name}${auth_player_name}", "Ana MaríaAna María"},
      // Inserted text is not read again.
      {"${evil}", "${auth_access_token}"},
      {"", ""},
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(fill_placeholders(c.argument, map), c.expected);
  }
}

}  // namespace
}  // namespace zl
