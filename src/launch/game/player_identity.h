#pragma once
// Who the game is started as, from the stored profile.
#include <string>

#include "app/profile.h"

namespace zl {

struct PlayerIdentity {
  std::string name;
  std::string uuid;
  std::string access_token;
  std::string user_type;  // "msa" or "legacy"
};

// The profile's name ("Perfil" without one) and UUID (the offline UUID of the name without one). A
// premium profile with a real token plays as "msa" with it; every other profile, an offline one
// with a leftover token included, as "legacy" with the offline token, so no stored token reaches
// a game that is not signed in.
PlayerIdentity player_identity(const LauncherProfile& profile);

}  // namespace zl
