/*
 * Checks that JSON overrides and access by key reach the right settings, and that rejected input
 * leaves the defaults in place.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

TEST(Settings, JsonOverridesAreAllOrNothing) {
  Settings s;
  ASSERT_TRUE(apply_settings_json(s, R"({"modDataBase":"http://127.0.0.1:9","updaterPubkey":"k"})").ok());
  EXPECT_EQ(s.modDataBase, "http://127.0.0.1:9");
  EXPECT_EQ(s.updaterPubkey, "k");
  EXPECT_EQ(s.msaBase, "https://login.live.com");

  // The first row puts a valid key before the unknown one, so code that applied keys while reading
  // would leave "x" behind.
  const struct {
    const char* json;
    const char* error;
  } bad[] = {
      {R"({"modDataBase":"x","nope":"y"})", "unknown setting `nope`"},
      {R"({"modDataBase":5})", "setting `modDataBase` must be a string"},
      {R"(["x"])", "settings must be a JSON object"},
      {R"({)", "EOF while parsing an object at line 1 column 1"},
  };
  for (const auto& c : bad) {
    Settings t;
    auto r = apply_settings_json(t, c.json);
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(t.modDataBase, Settings{}.modDataBase) << "a failed file changes nothing";
  }
}

TEST(Settings, EveryKeyNamesItsMember) {
  Settings s;
  for (const auto& key : settings_keys()) {
    ASSERT_TRUE(set_setting(s, key, "value of " + key).ok());
    EXPECT_EQ(*get_setting(s, key), "value of " + key);
  }
  EXPECT_EQ(settings_keys().size(), 21U);
  // A set and a get that shared the same wrong member would still agree, so one member is read
  // directly.
  EXPECT_EQ(s.xstsBase, "value of xstsBase");
}

}  // namespace
}  // namespace zl
