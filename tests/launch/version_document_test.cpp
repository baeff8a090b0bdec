// Reading a version file into plain values: what each step reads is kept, and a part of a kind that
// no step can use is dropped (or left absent) as the steps drop it.
#include "launch/version_document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "support/test_data.h"

namespace zl {

// Readable failure messages: the members, in order.
void PrintTo(const FileReference& v, std::ostream* os) {
  *os << "{path " << testing::PrintToString(v.path) << ", url " << testing::PrintToString(v.url) << ", sha1 "
      << testing::PrintToString(v.sha1) << ", size " << testing::PrintToString(v.size) << "}";
}
// GoogleTest finds these overloads by argument-dependent lookup, so they must stay in zl beside
// the types and outside the unnamed namespace, which that lookup does not search. The features
// flag prints as 0 or 1, and the two os texts share one label with the name first.
void PrintTo(const VersionRule& v, std::ostream* os) {
  *os << "{action " << testing::PrintToString(v.action) << ", features " << v.features << ", os "
      << testing::PrintToString(v.os_name) << " " << testing::PrintToString(v.os_arch) << "}";
}
// Prints the parts alone: names with equal parts but different text look the same in a failure
// message.
void PrintTo(const MavenName& v, std::ostream* os) { *os << testing::PrintToString(v.parts); }
// Nested values go through PrintToString and so reach the overloads above. It also keeps an absent
// optional apart from an empty value, which matters for a name or a rule list.
void PrintTo(const LibraryEntry& v, std::ostream* os) {
  *os << "{name " << testing::PrintToString(v.name) << ", rules " << testing::PrintToString(v.rules) << ", artifact "
      << testing::PrintToString(v.artifact) << ", classifiers " << testing::PrintToString(v.classifiers) << ", url "
      << testing::PrintToString(v.url) << ", sha1 " << testing::PrintToString(v.sha1) << ", size "
      << testing::PrintToString(v.size) << ", natives " << testing::PrintToString(v.natives) << ", exclude "
      << testing::PrintToString(v.extract_exclude) << "}";
}
// Absent and empty rules must look different here, because an entry without rules applies and one
// with an empty list does not.
void PrintTo(const ArgumentEntry& v, std::ostream* os) {
  *os << "{rules " << testing::PrintToString(v.rules) << ", value " << testing::PrintToString(v.value) << "}";
}
// Seen inside an optional: a reference whose members are all absent is still distinct from no
// reference at all.
void PrintTo(const AssetIndexReference& v, std::ostream* os) {
  *os << "{id " << testing::PrintToString(v.id) << ", url " << testing::PrintToString(v.url) << ", sha1 "
      << testing::PrintToString(v.sha1) << ", size " << testing::PrintToString(v.size) << "}";
}

namespace {

using Texts = std::vector<std::string>;
// 18446744073709551615, the largest number a size can hold; the "sizes" case spells it out in its
// JSON.
constexpr std::uint64_t kMaxSize = std::numeric_limits<std::uint64_t>::max();

// The parts are given by hand instead of being split from the text, so an expectation does not
// repeat the splitting it checks.
MavenName maven(const std::string& text, Texts parts) { return MavenName{text, std::move(parts)}; }

// No input in the table is an error: a part of the wrong kind is read as absent or skipped, and
// its neighbours are still read. Of the sizes 18446744073709551615, -1, "3", 2.0 and true, the
// first is kept and the other four entries have no size.
TEST(ReadVersionDocument, KeepsWhatTheStepsReadAndDropsWhatTheySkip) {
  struct Case {
    const char* name;
    const char* document;
    // Names just the members that should be filled; those left out keep their defaults, so the
    // case also demands that nothing else was read.
    VersionDocument expected;
  };
  // A rule without a features key has the flag false. The key's presence sets it, whatever its
  // value: the "rules" case expects true for null and for an empty object.
  const VersionRule allow{.action = "allow", .features = false, .os_name = std::nullopt, .os_arch = std::nullopt};
  // Lists differ in what they drop. Five library elements of any kind give five entries, four of
  // them from values that are no object, and a rule list likewise keeps its length: six elements,
  // six rules. An argument list is shortened: of the 13 game elements, 5, null, true, ["x"] and {}
  // vanish and 8 entries remain. {"value":7} stays as an entry without values, since it is an
  // object with a member. In names, each colon splits, so "a::" has three parts, two of them
  // empty, and "" has one empty part.
  const Case cases[] = {
      {"a document that is no object", R"([{"mainClass":"M","libraries":[{}]}])", {}},
      {"null", "null", {}},
      {"texts",
       R"({"id":"x","inheritsFrom":"1.20.1","mainClass":"M","minecraftArguments":"--a  b"})",
       {.inherits_from = "1.20.1", .main_class = "M", .minecraft_arguments = "--a  b"}},
      {"texts of another kind", R"({"inheritsFrom":5,"mainClass":["M"],"minecraftArguments":{"a":"b"}})", {}},

      // The asset index: present whatever its kind, so that its step tells "missing" from "no id".
      {"asset index",
       R"({"assetIndex":{"id":"5","url":"u","sha1":"s","size":12,"totalSize":9}})",
       {.asset_index = AssetIndexReference{.id = "5", .url = "u", .sha1 = "s", .size = 12}}},
      {"asset index of null", R"({"assetIndex":null})", {.asset_index = AssetIndexReference{}}},
      {"asset index of a text", R"({"assetIndex":"5"})", {.asset_index = AssetIndexReference{}}},
      {"asset index parts of another kind",
       R"({"assetIndex":{"id":5,"url":["u"],"sha1":1,"size":"12"}})",
       {.asset_index = AssetIndexReference{}}},

      // Libraries: every element is an entry, since every one is counted.
      {"libraries not a list", R"({"libraries":{"a":{"name":"a:b:1"}}})", {}},
      {"elements of every kind", R"({"libraries":[5,null,"a:b:1",[],{}]})", {.libraries = {{}, {}, {}, {}, {}}}},
      {"a current library",
       R"({"libraries":[{"name":"org.lwjgl:lwjgl:3.3.1:natives-macos",
           "rules":[{"action":"allow","os":{"name":"osx"}}],
           "downloads":{"artifact":{"path":"p.jar","url":"u","sha1":"s","size":7}}}]})",
       {.libraries = {{.name = maven("org.lwjgl:lwjgl:3.3.1:natives-macos",
                                     {"org.lwjgl", "lwjgl", "3.3.1", "natives-macos"}),
                       .rules = std::vector<VersionRule>{{.action = "allow", .os_name = "osx"}},
                       .artifact = FileReference{.path = "p.jar", .url = "u", .sha1 = "s", .size = 7}}}}},
      {"a legacy library",
       R"({"libraries":[{"name":"a:b:1","natives":{"osx":"natives-osx-${arch}","linux":"natives-linux","windows":5},
           "downloads":{"classifiers":{"natives-osx-64":{"path":"n.jar","url":"u","sha1":"s"},
                                       "natives-linux":"l.jar","other":[1]}},
           "extract":{"exclude":[5,"META-INF/",null,"x/"]}}]})",
       {.libraries = {{.name = maven("a:b:1", {"a", "b", "1"}),
                       .classifiers = {{"natives-osx-64", FileReference{.path = "n.jar", .url = "u", .sha1 = "s"}}},
                       .natives = {{"linux", "natives-linux"}, {"osx", "natives-osx-${arch}"}},
                       .extract_exclude = {"META-INF/", "x/"}}}}},
      {"a library with its checks beside the name",
       R"({"libraries":[{"name":"f:g:1","url":"https://maven.example/","sha1":"s","size":0}]})",
       {.libraries =
            {{.name = maven("f:g:1", {"f", "g", "1"}), .url = "https://maven.example/", .sha1 = "s", .size = 0}}}},
      {"library parts of another kind",
       R"({"libraries":[{"name":5,"rules":"x","downloads":[{"artifact":{"path":"p"}}],"url":5,"sha1":{},"size":-3,
           "natives":"osx","extract":{"exclude":"META-INF/"}}]})",
       {.libraries = {{}}}},
      {"downloads parts of another kind",
       R"({"libraries":[{"downloads":{"artifact":"a.jar","classifiers":["x"]},"extract":["META-INF/"]}]})",
       {.libraries = {{}}}},
      {"artifact parts of another kind",
       R"({"libraries":[{"downloads":{"artifact":{"path":5,"url":null,"sha1":["s"],"size":1.5}}}]})",
       {.libraries = {{.artifact = FileReference{}}}}},
      {"sizes",
       R"({"libraries":[{"size":18446744073709551615},{"size":-1},{"size":"3"},{"size":2.0},{"size":true}]})",
       {.libraries = {{.size = kMaxSize}, {}, {}, {}, {}}}},
      {"names split at every colon",
       R"({"libraries":[{"name":"a"},{"name":""},{"name":"a::"},{"name":"a.b:c:1:d:e"},{"name":"a:b:1.0@zip"}]})",
       {.libraries = {{.name = maven("a", {"a"})},
                      {.name = maven("", {""})},
                      {.name = maven("a::", {"a", "", ""})},
                      {.name = maven("a.b:c:1:d:e", {"a.b", "c", "1", "d", "e"})},
                      {.name = maven("a:b:1.0@zip", {"a", "b", "1.0@zip"})}}}},

      // Rules: a list of any elements; an element that is no object is an empty rule.
      {"rules",
       R"({"libraries":[{"rules":[]},{"rules":{"action":"allow"}},
           {"rules":[5,"x",{"action":1,"features":null,"os":"osx"},
                     {"action":"disallow","os":{"name":5,"arch":"x86","version":"^10"}},{"features":{}},{"os":{}}]}]})",
       {.libraries =
            {{.rules = std::vector<VersionRule>{}},
             {},
             {.rules =
                  std::vector<VersionRule>{
                      {}, {}, {.features = true}, {.action = "disallow", .os_arch = "x86"}, {.features = true}, {}}}}}},

      // Arguments: texts, and objects with members; the rest is skipped.
      {"arguments not an object", R"({"arguments":["a"]})", {}},
      {"argument lists not lists", R"({"arguments":{"jvm":"a","game":{"value":"b"}}})", {}},
      {"argument entries",
       R"({"arguments":{"jvm":["-X"],"game":["--a",5,null,true,["x"],{},{"value":7},{"value":{"a":"b"}},{"rules":[]},
           {"value":"v"},{"value":["a",5,"b",null,["c"]]},{"rules":"x","value":"r"},
           {"rules":[{"action":"allow"}],"value":["w"]}]}})",
       {.arguments = {.jvm = {{.rules = std::nullopt, .value = {"-X"}}},
                      .game = {{.rules = std::nullopt, .value = {"--a"}},
                               {},
                               {},
                               {.rules = std::vector<VersionRule>{}, .value = {}},
                               {.rules = std::nullopt, .value = {"v"}},
                               {.rules = std::nullopt, .value = {"a", "b"}},
                               {.rules = std::nullopt, .value = {"r"}},
                               {.rules = std::vector<VersionRule>{allow}, .value = {"w"}}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VersionDocument read = read_version_document(Json::parse(c.document));
    // Compared member by member first, so that a failure points at the member that differs and
    // prints it through the overloads above.
    EXPECT_EQ(read.inherits_from, c.expected.inherits_from);
    EXPECT_EQ(read.main_class, c.expected.main_class);
    EXPECT_EQ(read.minecraft_arguments, c.expected.minecraft_arguments);
    EXPECT_EQ(read.asset_index, c.expected.asset_index);
    EXPECT_EQ(read.libraries, c.expected.libraries);
    EXPECT_EQ(read.arguments.jvm, c.expected.arguments.jvm);
    EXPECT_EQ(read.arguments.game, c.expected.arguments.game);
    // The comparison of the whole catches a difference in a member that has no line of its own
    // above; a new member is covered here first.
    EXPECT_EQ(read, c.expected);
  }
}

// The real files: every library entry of 1.20.1 names its jar in full, every one of the Fabric
// profile its repository; the references the launch needs are all there.
TEST(ReadVersionDocument, RealVersionChain) {
  // The raw JSON is kept beside the documents read from it, because the counts below are checked
  // against it.
  const Json vanilla_file = test::test_data_json(test::kVanillaFile);
  const Json fabric_file = test::test_data_json(test::kFabricFile);
  const VersionDocument vanilla = read_version_document(vanilla_file);
  const VersionDocument fabric = read_version_document(fabric_file);

  EXPECT_EQ(vanilla.main_class, "net.minecraft.client.main.Main");
  // The vanilla file is the root of the chain and names no parent; the Fabric one names 1.20.1
  // further down.
  EXPECT_EQ(vanilla.inherits_from, std::nullopt);
  // An ASSERT, since the next lines dereference the optional.
  ASSERT_TRUE(vanilla.asset_index.has_value());
  EXPECT_EQ(vanilla.asset_index->id, "5");
  // Tests presence, not content: an empty text or a size of 0 would pass too.
  EXPECT_TRUE(vanilla.asset_index->url && vanilla.asset_index->sha1 && vanilla.asset_index->size);
  // Equal counts show that no library was dropped on the way. Without this check a reader that
  // returned an empty list would pass the loop below unnoticed.
  ASSERT_EQ(vanilla.libraries.size(), vanilla_file["libraries"].size());
  for (const LibraryEntry& entry : vanilla.libraries) {
    // Must come before the trace line, which reads the name.
    ASSERT_TRUE(entry.name.has_value());
    SCOPED_TRACE(entry.name->text);
    ASSERT_TRUE(entry.artifact.has_value());
    EXPECT_TRUE(entry.artifact->path && entry.artifact->url && entry.artifact->sha1 && entry.artifact->size);
  }
  // These counts match just because each element of the real lists is a text or an object with
  // members; an element of another kind would be dropped and make the read list shorter.
  EXPECT_EQ(vanilla.arguments.game.size(), vanilla_file["arguments"]["game"].size());
  EXPECT_EQ(vanilla.arguments.jvm.size(), vanilla_file["arguments"]["jvm"].size());

  EXPECT_EQ(fabric.main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  EXPECT_EQ(fabric.inherits_from, "1.20.1");
  // Absent because the profile has no such key. A key holding null would give a reference with
  // empty members instead, as the table above expects.
  EXPECT_EQ(fabric.asset_index, std::nullopt);
  ASSERT_EQ(fabric.libraries.size(), fabric_file["libraries"].size());
  for (const LibraryEntry& entry : fabric.libraries) {
    ASSERT_TRUE(entry.name.has_value());
    SCOPED_TRACE(entry.name->text);
    // Three parts are group, artifact and version. A fourth, such as natives-macos in a vanilla
    // name, would be a classifier.
    EXPECT_EQ(entry.name->parts.size(), 3U);
    // This is the url beside the library's name, not the one inside an artifact that the vanilla
    // loop checks.
    EXPECT_TRUE(entry.url.has_value());
  }
}

}  // namespace
}  // namespace zl
