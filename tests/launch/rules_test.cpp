#include "launch/rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "library_entries.h"
#include "support/test_data.h"

namespace zl {
namespace {

// The rules of one argument entry, read as an element of `arguments.jvm`.
VersionRules argument_rules(const Json& entry) {
  const auto list = read_version_document(Json{{"arguments", {{"jvm", Json::array({entry})}}}}).arguments.jvm;
  EXPECT_EQ(list.size(), 1U);
  return list.empty() ? VersionRules{} : list[0].rules;
}

TEST(RulesAllow, DecidesEachRuleShape) {
  struct Case {
    const char* rules;  // JSON of the entry's `rules`, or nullptr for an entry without the key
    bool allowed;
  };
  const Case cases[] = {
      {R"([{"action":"allow","os":{"name":"osx"}}])", true},
      {R"([{"action":"allow","os":{"name":"windows"}}])", false},
      {R"([{"action":"allow","os":{"name":"linux"}}])", false},
      {R"([{"action":"allow","os":{"name":"OSX"}}])", false},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", false},
      {R"([{"action":"disallow","os":{"name":"osx"}},{"action":"allow"}])", true},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"windows"}}])", true},
      {R"([{"action":"allow","features":{"is_demo_user":true}}])", false},
      {R"([{"action":"allow","features":null}])", false},
      {R"([{"action":"allow","features":{}}])", false},
      {R"([{"action":"allow"},{"action":"disallow","features":{}}])", true},
      {R"([{"action":"allow","os":{"arch":"x86"}}])", false},
      {R"([{"action":"allow","os":{"arch":"x86_64"}}])", true},
      {R"([{"action":"allow","os":{"name":"osx","arch":"x86"}}])", false},
      {R"([{"os":{"name":"osx"}}])", true},
      {R"([{"action":"Allow"}])", false},
      {R"([{"action":"disallow"}])", false},
      {R"([{"action":1}])", true},
      {R"([{"action":"allow","os":{}}])", true},
      {R"([{"action":"allow","os":"osx"}])", true},
      {R"([{"action":"allow","os":{"name":5}}])", true},
      {R"([{"action":"allow","os":{"name":"osx","version":"^10\\.5\\.\\d$"}}])", true},
      {R"(["text"])", true},
      {R"([5])", true},
      {R"([])", false},
      {R"({})", true},
      {R"("osx")", true},
      {nullptr, true},
  };
  // Libraries and arguments read their rules alike, so each list gets one verdict in both.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules == nullptr ? "(no rules)" : c.rules);
    Json entry = Json::object({{"name", "a:b:1"}});
    if (c.rules != nullptr) entry["rules"] = Json::parse(c.rules);
    EXPECT_EQ(rules_allow(test::library_entry(entry).rules), c.allowed);
    entry["value"] = "-Xmx2G";
    EXPECT_EQ(rules_allow(argument_rules(entry)), c.allowed);
  }
  EXPECT_TRUE(rules_allow(argument_rules(Json("-Xmx2G"))));
  EXPECT_TRUE(rules_allow(test::library_entry(Json("-Xmx2G")).rules));
}

// Every entry with rules in the real version files: each distinct rule list is named here with
// its verdict, so a fixture with a new shape fails until someone decides what it should give.
TEST(RulesAllow, EveryRuleListOfTheRealVersionFiles) {
  const std::map<std::string, bool> verdicts = {
      {R"([{"action":"allow","os":{"name":"osx"}}])", true},
      {R"([{"action":"allow","os":{"name":"linux"}}])", false},
      {R"([{"action":"allow","os":{"name":"windows"}}])", false},
      {R"([{"action":"allow","os":{"arch":"x86"}}])", false},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", false},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"linux"}}])", true},
      {R"([{"action":"allow","features":{"is_demo_user":true}}])", false},
      {R"([{"action":"allow","features":{"has_custom_resolution":true}}])", false},
      {R"([{"action":"allow","features":{"has_quick_plays_support":true}}])", false},
      {R"([{"action":"allow","features":{"is_quick_play_singleplayer":true}}])", false},
      {R"([{"action":"allow","features":{"is_quick_play_multiplayer":true}}])", false},
      {R"([{"action":"allow","features":{"is_quick_play_realms":true}}])", false},
  };
  const std::vector<std::string> files = {test::kVanillaFile, test::kFabricFile, "legacy/1.8.9.json",
                                          "legacy/1.12.2.json"};
  std::set<std::string> seen;
  int checked = 0;
  for (const auto& file : files) {
    const Json doc = test::test_data_json(file);
    std::vector<Json> entries;
    for (const Json& e : doc.value("libraries", Json::array())) entries.push_back(e);
    for (const char* kind : {"jvm", "game"}) {
      for (const Json& e : doc.value("arguments", Json::object()).value(kind, Json::array())) entries.push_back(e);
    }
    // The same entries as the launch reads them, in the same order: those with a rule list.
    const VersionDocument read = read_version_document(doc);
    std::vector<VersionRules> read_rules;
    for (const LibraryEntry& e : read.libraries) read_rules.push_back(e.rules);
    for (const auto* list : {&read.arguments.jvm, &read.arguments.game}) {
      for (const ArgumentEntry& e : *list) read_rules.push_back(e.rules);
    }
    std::erase_if(read_rules, [](const VersionRules& rules) { return !rules.has_value(); });
    auto next_read = read_rules.begin();
    for (const Json& entry : entries) {
      if (!entry.is_object() || !entry.contains("rules")) continue;
      const std::string rules = write_json(entry["rules"]);
      SCOPED_TRACE(file + " " + rules);
      const auto verdict = verdicts.find(rules);
      ASSERT_NE(verdict, verdicts.end()) << "rule list without a verdict in this test";
      ASSERT_NE(next_read, read_rules.end());
      EXPECT_EQ(rules_allow(*next_read++), verdict->second);
      seen.insert(rules);
      ++checked;
    }
    EXPECT_EQ(next_read, read_rules.end());
  }
  EXPECT_EQ(seen.size(), verdicts.size());
  EXPECT_EQ(checked, 70);
}

// The LWJGL native archives of 1.20.1 are told apart by rules alone: the macOS ones apply (the
// arm64 one is refused later, by its classifier), the Linux and Windows ones do not.
TEST(RulesAllow, NativeArchivesOfTheRealVersionFile) {
  const Json doc = test::test_data_json(test::kVanillaFile);
  int macos = 0;
  int other = 0;
  for (const LibraryEntry& library : read_version_document(doc).libraries) {
    ASSERT_TRUE(library.name.has_value());
    const std::string& name = library.name->text;
    SCOPED_TRACE(name);
    if (name.find(":natives-macos") != std::string::npos) {
      EXPECT_TRUE(rules_allow(library.rules));
      ++macos;
    } else if (name.find(":natives-linux") != std::string::npos || name.find(":natives-windows") != std::string::npos) {
      EXPECT_FALSE(rules_allow(library.rules));
      ++other;
    }
  }
  EXPECT_GT(macos, 0);
  EXPECT_GT(other, 0);
}

}  // namespace
}  // namespace zl
