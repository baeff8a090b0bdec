/*
 * Checks how JSON values become typed records through a RecordDef, and the exact error text for
 * each refusal. Two routes are compared: values from parse_json, where faults are reported in byte
 * order of the key names, and documents from parse_json_document, where the written order decides
 * and repeated keys are seen. LauncherProfile and PackManifest supply real definitions, and a
 * small local struct adds an alias. The last test covers read_own_record, the stricter reader that
 * takes raw text.
 */
#include "core/json/record.h"

#include <gtest/gtest.h>

#include "app/profile.h"
#include "install/pack_manifest.h"

namespace zl {
namespace {

// The parse result is dereferenced unchecked, so json must be valid JSON; the errors seen by the
// tests then come from read_record.
Result<LauncherProfile> profile_from(const char* json) {
  return read_record(launcher_profile_def(), *parse_json(json));
}

TEST(RecordRead, LauncherProfileDescriptions) {
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"username":"x"})", "missing field `mode`"},
      {R"({})", "missing field `mode`"},
      {R"({"mode":"offline","username":5})", "invalid type: integer `5`, expected a string"},
      {R"({"mode":"offline","expiresAt":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"mode":"offline","expiresAt":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"mode":"offline","expiresAt":"5"})", "invalid type: string \"5\", expected u64"},
      {R"({"mode":null})", "invalid type: null, expected a string"},
      {R"(["offline",null,null,null,null,null,null])",
       "invalid length 7, expected struct LauncherProfile with 8 elements"},
      {R"(["offline",null,null,null,null,null,null,null,null])", "invalid length 9, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct LauncherProfile"},
      {"\"p\"", "invalid type: string \"p\", expected struct LauncherProfile"},
      // Several wrong keys: the first in byte order of the names is reported, and a missing mode only
      // when every present key is acceptable.
      {R"({"uuid":1,"skinUrl":2,"accessToken":[]})", "invalid type: sequence, expected a string"},
      {R"({"username":{},"mode":3})", "invalid type: integer `3`, expected a string"},
      {R"({"uuid":false})", "invalid type: boolean `false`, expected a string"},
      // In the array form the first wrong element is reported, before a length fault.
      {R"(["offline",1,null,null,null,null,null,null,null])", "invalid type: integer `1`, expected a string"},
  };
  // Only the first fault is reported. With uuid, skinUrl and accessToken all wrong, accessToken
  // sorts first, so the text speaks of its sequence and not of the integers 1 and 2.
  for (const auto& c : cases) {
    auto r = profile_from(c.json);
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_EQ(r.error(), c.error) << c.json;
  }
}

TEST(RecordRead, LauncherProfileAcceptedForms) {
  // The number is 2^64 - 1, the largest u64, and must survive without passing through a double.
  // The unknown key "extra" is ignored, and a null skinUrl reads as absent.
  auto obj = profile_from(R"({"mode":"premium","expiresAt":18446744073709551615,"extra":[1],"skinUrl":null})");
  ASSERT_TRUE(obj.ok()) << obj.error();
  EXPECT_EQ(obj->mode, "premium");
  EXPECT_EQ(obj->expiresAt, 18446744073709551615ULL);
  EXPECT_FALSE(obj->skinUrl);
  // Writing puts out all eight fields in a fixed order, with null for the absent ones, so "extra"
  // is gone after a round trip.
  EXPECT_EQ(to_json(*obj), R"({"mode":"premium","username":null,"uuid":null,"deviceId":null,"accessToken":null,)"
                           R"("refreshToken":null,"expiresAt":18446744073709551615,"skinUrl":null})");

  // The array form goes by position: the fourth element is deviceId, and its null leaves that
  // field empty without shifting the ones after it.
  auto arr = profile_from(R"(["offline","Steve","u",null,"a","r",7,"s"])");
  ASSERT_TRUE(arr.ok()) << arr.error();
  EXPECT_EQ(arr->username, "Steve");
  EXPECT_EQ(arr->expiresAt, 7U);
  EXPECT_EQ(arr->skinUrl, "s");
}

TEST(RecordRead, PackManifestForms) {
  const auto& def = pack_manifest_def();
  // Too short and too long arrays get different texts: 2 elements name the struct and its 10
  // fields, while 11 only say that fewer were expected.
  EXPECT_EQ(read_record(def, Json::array({"1", nullptr})).error(),
            "invalid length 2, expected struct PackManifest with 10 elements");
  EXPECT_EQ(read_record(def, Json::array({"1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr}))
                .error(),
            "invalid length 11, expected fewer elements in array");
  EXPECT_EQ(read_record(def, Json(nullptr)).error(), "invalid type: null, expected struct PackManifest");
  auto m = read_record(def, *parse_json(R"({"version":"1.0","zipUrl":"","other":1})"));
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->zipUrl, "");  // present although empty
  EXPECT_FALSE(m->jarUrl);
}

// The field types decide what may be missing: uri is optional, while code and expires are
// required.
struct WithAlias {
  std::string code;
  std::optional<std::string> uri;
  std::uint64_t expires = 0;
};

TEST(RecordRead, AliasesAndRepeatedKeysInDocuments) {
  // The second name in each entry is an alias, and nullptr means there is none.
  const RecordDef<WithAlias> def{"WithAlias",
                                 {{"code", nullptr, &WithAlias::code},
                                  {"uri", "url", &WithAlias::uri},
                                  {"expires", nullptr, &WithAlias::expires}}};
  auto via_alias = read_record(def, *parse_json_document(R"({"url":"x","code":"c","expires":3})"));
  ASSERT_TRUE(via_alias.ok()) << via_alias.error();
  EXPECT_EQ(via_alias->uri, "x");
  // A field and its alias count as the same key. The error gives the main name, uri, even though
  // the repeat was written as url.
  EXPECT_EQ(read_record(def, *parse_json_document(R"({"uri":"a","url":"b","code":"c","expires":1})")).error(),
            "duplicate field `uri`");
  EXPECT_EQ(read_record(def, *parse_json_document(R"({"code":"a","code":"b","expires":1})")).error(),
            "duplicate field `code`");
  // Documents are read in their own order: the first fault written decides.
  EXPECT_EQ(read_record(def, *parse_json_document(R"({"expires":-2,"code":5})")).error(),
            "invalid value: integer `-2`, expected u64");
  EXPECT_EQ(read_record(def, *parse_json_document(R"({"code":"c"})")).error(), "missing field `expires`");
}

// read_own_record takes the text itself and allows white space around the object. A repeated key
// is refused even when no field has that name, as with "x", and so is text after the closing
// brace.
TEST(RecordRead, OwnFilesRejectAnyRepeatedKey) {
  EXPECT_TRUE(read_own_record(launcher_profile_def(), R"( {"mode":"offline"} )"));
  EXPECT_FALSE(read_own_record(launcher_profile_def(), R"({"mode":"offline","x":1,"x":2})"));
  EXPECT_FALSE(read_own_record(launcher_profile_def(), R"({"mode":"offline"} x)"));
}

}  // namespace
}  // namespace zl
