/*
 * Checks lookups in a parsed document, either by one key or by a slash-separated pointer that
 * walks down through objects and arrays. A missing entry and one of the wrong type give the same
 * empty answer, nullopt for text and nullptr for nodes, with no conversion between types. Most
 * cases read one shared document.
 */
#include "core/json/lookup.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

// Parsed on the first call and kept for the whole run, so node pointers taken from it stay valid
// across tests.
const Json& version_file() {
  static const Json doc = *parse_json(R"({
    "id": "1.20.1",
    "inheritsFrom": 7,
    "downloads": {"client": {"url": "https://x/client.jar", "size": 5}},
    "libraries": [{"name": "a:b:1"}, {"name": "c:d:2", "rules": []}],
    "assetIndex": {"id": "5", "url": "https://x/5.json"},
    "arguments": {"game": ["--a", {"value": "b"}]},
    "a/b": {"m~n": "escaped"},
    "": "empty key"
  })");
  return doc;
}

TEST(Lookup, TextAtKeyAndAtPointer) {
  const Json& v = version_file();
  EXPECT_EQ(text_at(v, "id"), "1.20.1");
  EXPECT_EQ(text_at(v, "inheritsFrom"), std::nullopt);  // a number
  EXPECT_EQ(text_at(v, "missing"), std::nullopt);
  EXPECT_EQ(text_at(v, "downloads"), std::nullopt);  // an object
  EXPECT_EQ(text_at(v, ""), "empty key");
  EXPECT_EQ(text_at(*parse_json("[1]"), "id"), std::nullopt);
  EXPECT_EQ(text_at(Json(nullptr), "id"), std::nullopt);

  // In a pointer, ~1 stands for a slash and ~0 for a tilde, so "/a~1b/m~0n" reaches key "a/b" and
  // then "m~n". An array index must be plain digits: 18446744073709551616 is 2^64 and must not
  // wrap round to 0, which would find "a:b:1".
  const struct {
    const char* pointer;
    std::optional<std::string> text;
  } cases[] = {
      {"/downloads/client/url", "https://x/client.jar"},
      {"/downloads/client/size", std::nullopt},
      {"/downloads/client/url/more", std::nullopt},
      {"/downloads/server/url", std::nullopt},
      {"/libraries/1/name", "c:d:2"},
      {"/libraries/01/name", std::nullopt},  // leading zero
      {"/libraries/2/name", std::nullopt},   // past the end
      {"/libraries/-/name", std::nullopt},
      {"/libraries/+1/name", std::nullopt},
      {"/libraries/18446744073709551616/name", std::nullopt},
      {"/arguments/game/0", "--a"},
      {"/arguments/game/1/value", "b"},
      {"/a~1b/m~0n", "escaped"},
      {"/a~2b/m~0n", std::nullopt},  // not an escape
      {"/a~1b/m~", std::nullopt},
      {"/", "empty key"},
      {"", std::nullopt},           // the whole document: no text
      {"downloads", std::nullopt},  // no leading slash
      {"/id", "1.20.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_at_pointer(v, c.pointer), c.text) << c.pointer;
  // An empty pointer selects the root, and comparing addresses shows that the node itself is
  // returned, not a copy. "/" differs: it names the member whose key is empty.
  EXPECT_EQ(value_at_pointer(v, ""), &v);
  EXPECT_EQ(text_at_pointer(Json("x"), ""), "x");
}

TEST(Lookup, ListAndObjectAtKey) {
  const Json& v = version_file();
  const struct {
    const char* key;
    bool list;
    bool object;
  } cases[] = {
      {"libraries", true, false},     {"assetIndex", false, true}, {"id", false, false},
      {"inheritsFrom", false, false}, {"missing", false, false},
  };
  // A row with both flags false covers a string, a number and a missing key; neither lookup may
  // accept them.
  for (const auto& c : cases) {
    EXPECT_EQ(list_at(v, c.key) != nullptr, c.list) << c.key;
    EXPECT_EQ(object_at(v, c.key) != nullptr, c.object) << c.key;
  }
  // Stops the test here on failure, because the next line dereferences the pointer.
  ASSERT_NE(list_at(v, "libraries"), nullptr);
  EXPECT_EQ(list_at(v, "libraries")->size(), 2U);
  EXPECT_EQ(text_at(*object_at(v, "assetIndex"), "url"), "https://x/5.json");
  EXPECT_EQ(object_at(*parse_json(R"(["assetIndex"])"), "assetIndex"), nullptr);
  EXPECT_EQ(value_at(v, "inheritsFrom")->get<int>(), 7);
}

}  // namespace
}  // namespace zl
