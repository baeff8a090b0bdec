/*
 * Checks how a launcher profile turns into a player's name, UUID, access token and user type. Each
 * row fills a fresh LauncherProfile and passes it to player_identity; one table covers token and
 * type, the other name and UUID.
 */
#include "launch/game/player_identity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "accounts/offline_uuid.h"

namespace zl {
namespace {

TEST(PlayerIdentity, OnlyAPremiumProfileWithARealTokenPassesIt) {
  const std::string token = "eyJhbGciOiJIUzI1NiJ9.e30.c2ln";
  struct Case {
    const char* mode;
    std::optional<std::string> token;
    std::string access_token;
    std::string user_type;
  };
  // Token and type change together: a usable token goes with "msa", otherwise "0" goes with
  // "legacy". The mode must match "premium" exactly, capitals included, and a token of blanks
  // alone, the wide space U+3000 among them, counts as none.
  const Case cases[] = {
      {"premium", token, token, "msa"},
      {"premium", " " + token + "\n", " " + token + "\n", "msa"},  // used untrimmed
      {"premium", std::nullopt, "0", "legacy"},
      {"premium", "", "0", "legacy"},
      {"premium", " \t\u3000", "0", "legacy"},
      {"premium", "0", "0", "legacy"},
      {"premium", " 0", " 0", "msa"},  // only exactly "0" is the offline token
      {"offline", token, "0", "legacy"},
      {"Premium", token, "0", "legacy"},
      {"", token, "0", "legacy"},
  };
  for (const auto& c : cases) {
    LauncherProfile p;
    p.mode = c.mode;
    p.username = "Alex";
    p.uuid = "u";
    p.accessToken = c.token;
    const PlayerIdentity id = player_identity(p);
    EXPECT_EQ(id.access_token, c.access_token) << c.mode << " " << c.token.value_or("(none)");
    EXPECT_EQ(id.user_type, c.user_type) << c.mode << " " << c.token.value_or("(none)");
  }
}

TEST(PlayerIdentity, NameAndUuidFallBack) {
  struct Case {
    std::optional<std::string> username;
    std::optional<std::string> uuid;
    std::string name;
    std::string player_uuid;
  };
  // Only an absent value falls back; an empty one is kept. The name is settled first, so a missing
  // UUID is derived from "Perfil" when the name is missing too.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "Perfil", offline_uuid("Perfil")},
      {"Steve", std::nullopt, "Steve", offline_uuid("Steve")},
      {"", std::nullopt, "", offline_uuid("")},
      {std::nullopt, "0f1e2d3c", "Perfil", "0f1e2d3c"},
      {"Steve", "", "Steve", ""},
  };
  for (const auto& c : cases) {
    LauncherProfile p;
    p.mode = "offline";
    p.username = c.username;
    p.uuid = c.uuid;
    const PlayerIdentity id = player_identity(p);
    EXPECT_EQ(id.name, c.name);
    EXPECT_EQ(id.uuid, c.player_uuid);
  }
}

}  // namespace
}  // namespace zl
