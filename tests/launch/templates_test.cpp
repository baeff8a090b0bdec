/*
 * Checks how launch arguments and the main class are drawn from a pair of version documents,
 * vanilla and Fabric. Each case parses two JSON texts, passes them through read_version_document
 * and compares the result of the step under test, so the reader's dropping of unusable parts is
 * exercised along with it. The two steps use the pair differently: argument lists are joined with
 * vanilla first, while for the main class the Fabric value replaces the vanilla one.
 */
#include "launch/arguments/templates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zl {
namespace {

using Args = std::vector<std::string>;

// The order is part of the result, since the lists are compared element by element.
TEST(CollectArgumentsChain, WalksBothDocumentsInOrder) {
  struct Case {
    const char* name;
    const char* vanilla;
    const char* fabric;
    const char* kind;
    Args expected;
  };
  // The fallback to the legacy words is decided on what is left after the rules. A Fabric game
  // list whose single entry has an empty rule list yields nothing, so "a b" is still split into a
  // and b; one surviving argument from either document discards the legacy words altogether.
  // Splitting leaves no empty words: the double blank and the tab in the username case give four
  // words. Placeholders such as ${auth_player_name} come out unfilled.
  const Case cases[] = {
      {"vanilla first, then fabric",
       R"({"arguments":{"jvm":["a","b"]}})",
       R"({"arguments":{"jvm":["c"]}})",
       "jvm",
       {"a", "b", "c"}},
      {"texts pass unchanged",
       R"({"arguments":{"game":["--x","${auth_player_name}"," spaced "]}})",
       "{}",
       "game",
       {"--x", "${auth_player_name}", " spaced "}},
      {"empty rule list drops the entry",
       R"({"arguments":{"jvm":[{"rules":[],"value":"dropped"},"kept"]}})",
       "{}",
       "jvm",
       {"kept"}},
      {"no rules, or rules not a list, applies",
       R"({"arguments":{"jvm":[{"value":"a"},{"rules":{"action":"disallow"},"value":"b"},{"rules":"x","value":"c"}]}})",
       "{}",
       "jvm",
       {"a", "b", "c"}},
      {"rules decide",
       R"({"arguments":{"jvm":[
          {"rules":[{"action":"allow","os":{"name":"osx"}}],"value":["-XstartOnFirstThread"]},
          {"rules":[{"action":"allow","os":{"name":"windows"}}],"value":"-Xwin"},
          {"rules":[{"action":"allow","features":{"has_custom_resolution":true}}],"value":["--width","1"]}]}})",
       "{}",
       "jvm",
       {"-XstartOnFirstThread"}},
      {"only the texts of a value list",
       R"({"arguments":{"game":[{"value":["a",5,"b",null,["c"]]}]}})",
       "{}",
       "game",
       {"a", "b"}},
      {"other kinds of entries and values are skipped",
       R"({"arguments":{"jvm":[5,null,true,["x"],{},{"value":7},{"value":{"a":"b"}},{"rules":[]},"y"]}})",
       "{}",
       "jvm",
       {"y"}},
      {"arguments not an object", R"({"arguments":["a"]})", R"({"arguments":{"jvm":"b"}})", "jvm", {}},
      {"documents that are not objects", "[]", "null", "jvm", {}},
      {"legacy words on blanks and a tab",
       R"({"minecraftArguments":"--username  ${auth_player_name}\t--uuid x"})",
       "{}",
       "game",
       {"--username", "${auth_player_name}", "--uuid", "x"}},
      {"legacy words on any white space",
       R"({"minecraftArguments":"  a\u3000b\u00a0c\n\r d\u2028 "})",
       "{}",
       "game",
       {"a", "b", "c", "d"}},
      {"legacy text of blanks only", R"({"minecraftArguments":" \t "})", "{}", "game", {}},
      {"legacy text that is no text", R"({"minecraftArguments":["a"]})", "{}", "game", {}},
      {"legacy words only for game", R"({"minecraftArguments":"a b"})", "{}", "jvm", {}},
      {"one vanilla game argument wins over legacy",
       R"({"arguments":{"game":["one"]},"minecraftArguments":"a b"})",
       "{}",
       "game",
       {"one"}},
      {"one fabric game argument wins over legacy",
       R"({"minecraftArguments":"a b"})",
       R"({"arguments":{"game":["one"]}})",
       "game",
       {"one"}},
      {"empty game lists fall back to legacy",
       R"({"arguments":{"game":[]},"minecraftArguments":"a b"})",
       R"({"arguments":{"game":[{"rules":[],"value":"x"}]}})",
       "game",
       {"a", "b"}},
      {"fabric legacy words are never read", "{}", R"({"minecraftArguments":"a b"})", "game", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An EXPECT, so a failing case does not keep the later ones from running.
    EXPECT_EQ(collect_arguments_chain(read_version_document(Json::parse(c.vanilla)),
                                      read_version_document(Json::parse(c.fabric)), c.kind),
              c.expected);
  }
}

TEST(ChooseMainClass, FabricFirstThenVanilla) {
  struct Case {
    const char* vanilla;
    const char* fabric;
    const char* expected;  // nullptr: the failure
  };
  // A value that is not a text counts as absent: with 5 in the Fabric document the vanilla class
  // is chosen, and with null in one and a list in the other the choice fails.
  const Case cases[] = {
      {R"({"mainClass":"net.minecraft.client.main.Main"})", R"({"mainClass":"Knot"})", "Knot"},
      {R"({"mainClass":"net.minecraft.client.main.Main"})", R"({"mainClass":5})", "net.minecraft.client.main.Main"},
      {R"({"mainClass":"net.minecraft.client.main.Main"})", "{}", "net.minecraft.client.main.Main"},
      {R"({"mainClass":null})", R"({"mainClass":["Knot"]})", nullptr},
      {"{}", "[]", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.vanilla) + " " + c.fabric);
    const auto main_class =
        choose_main_class(read_version_document(Json::parse(c.vanilla)), read_version_document(Json::parse(c.fabric)));
    // The ASSERTs guard the reads of error() and of the value below them, at the price of ending
    // the whole test at the first case that goes the wrong way.
    if (c.expected == nullptr) {
      ASSERT_FALSE(main_class.ok());
      EXPECT_EQ(main_class.error(), "mainClass no encontrado");
    } else {
      ASSERT_TRUE(main_class.ok()) << main_class.error();
      EXPECT_EQ(*main_class, c.expected);
    }
  }
}

}  // namespace
}  // namespace zl
