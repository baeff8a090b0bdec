#pragma once
// From a Microsoft token to a premium profile: Xbox Live, XSTS, Minecraft services.
#include <cstdint>
#include <memory>
#include <string>

#include "accounts/device_code.h"
#include "app/app_handle.h"
#include "app/layout.h"
#include "app/profile.h"
#include "app/settings.h"
#include "core/result.h"

namespace zl {

struct ServiceToken {
  std::string token;
  std::string user_hash;  // empty when the reply has none
};

struct MinecraftProfile {
  std::string id;
  std::string name;
};

Result<ServiceToken> xbox_live_auth(const Settings& settings, const std::string& msa_access_token);
Result<ServiceToken> xsts_auth(const Settings& settings, const std::string& xbl_token);
Result<std::string> minecraft_login(const Settings& settings, const std::string& user_hash,
                                    const std::string& xsts_token);
Result<MinecraftProfile> minecraft_profile(const Settings& settings, const std::string& access_token);

// Polls for the approved code, runs the chain and stores the premium profile in `layout`;
// profile.json is written only when every step succeeded. A layout that could not be resolved fails
// the sign-in only there, once the chain has run. A failure text holds none of the codes, tokens and
// user hashes that the chain sent or received before it (see mask_secrets).
Result<LauncherProfile> finish_premium_login(const AppHandle& app, const Result<Layout>& layout,
                                             const std::string& client_id, const std::string& device_code,
                                             std::uint64_t interval, std::uint64_t expires_in,
                                             const PollClock& clock = real_poll_clock());

}  // namespace zl
