/*
 * Derives the game's player details from the stored profile, with one `signed_in` test choosing
 * both token and user type so that the two cannot disagree.
 */
#include "launch/game/player_identity.h"

#include "accounts/offline_uuid.h"
#include "core/text.h"
#include "launch/arguments/placeholders.h"

namespace zl {

PlayerIdentity player_identity(const LauncherProfile& profile) {
  PlayerIdentity id;
  id.name = profile.username.value_or("Perfil");
  // Needs `id.name` set already: the fallback UUID is computed from it, default name included.
  id.uuid = profile.uuid ? *profile.uuid : offline_uuid(id.name);
  const std::string token = profile.accessToken.value_or(std::string(kOfflineAccessToken));
  const bool signed_in =
      profile.mode == "premium" && !trim_unicode_whitespace(token).empty() && token != kOfflineAccessToken;
  id.access_token = signed_in ? token : std::string(kOfflineAccessToken);
  id.user_type = signed_in ? "msa" : "legacy";
  return id;
}

}  // namespace zl
