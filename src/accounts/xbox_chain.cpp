/*
 * Trades a Microsoft token step by step for a Minecraft one and stores the result as a premium
 * profile. finish_premium_login is the entry: it owns the list of secrets and lends it to sign_in,
 * which polls for the first token and calls the four service functions in order, each needing what
 * the one before returned. A service function sends one request and gives back either the fields
 * it found or a failure text. The first failure ends the chain, and finish_premium_login masks its
 * text before passing it on.
 */
#include "accounts/xbox_chain.h"

#include <limits>

#include "accounts/mask.h"
#include "app/layout.h"
#include "core/clock.h"
#include "core/files/fs.h"
#include "core/json/json.h"
#include "core/json/lookup.h"
#include "core/net/http.h"
#include "core/net/http_status.h"
#include "core/text.h"

namespace zl {
namespace {

struct Reply {
  long status = 0;
  std::string body;  // as text; empty when it could not be read
};

// Headers come by value because the content type is appended to them; kXboxHeaders itself stays
// unchanged. A failed request returns at once, while an HTTP error status comes back as a normal
// Reply for the callers to judge.
Result<Reply> send_json(const Settings& settings, const std::string& url, const Json& body, HttpHeaders headers) {
  headers.push_back({"Content-Type", "application/json"});
  ZL_TRY(const HttpResponse r,
         http_request(http_trust(settings), HttpRequest{"POST", url, std::move(headers), write_json(body)}));
  return Reply{r.status, r.body_read ? body_text(r) : std::string()};
}

const HttpHeaders kXboxHeaders = {{"x-xbl-contract-version", "1"}, {"Accept", "application/json"}};

// A missing hash is no failure here: it becomes an empty string, which sign_in checks for when it
// picks between the two replies.
std::string user_hash(const Json& v) { return text_at_pointer(v, "/DisplayClaims/xui/0/uhs").value_or(""); }

}  // namespace

Result<ServiceToken> xbox_live_auth(const Settings& settings, const std::string& msa_access_token) {
  const Json body = {
      {"Properties",
       {{"AuthMethod", "RPS"}, {"RpsTicket", "d=" + msa_access_token}, {"SiteName", settings.xblSiteName}}},
      {"RelyingParty", settings.xblRelyingParty},
      {"TokenType", "JWT"}};
  ZL_TRY(const Reply r, send_json(settings, settings.xblBase + "/user/authenticate", body, kXboxHeaders));
  if (!http_success(r.status)) return fail("XBL error HTTP " + status_text(r.status) + ": " + redact_tokens(r.body));
  // A success without a body gets its own text instead of a parse error; a body that could not be
  // read also arrives here as empty.
  if (trim_unicode_whitespace(r.body).empty()) return fail("XBL error HTTP " + status_text(r.status) + ": empty body");
  auto json = parse_json(r.body);
  if (!json.ok()) return fail("XBL parse error: " + json.error() + " | body: " + redact_tokens(r.body));
  auto token = text_at(*json, "Token");
  if (!token) return fail("XBL token missing");
  return ServiceToken{*token, user_hash(*json)};
}

Result<ServiceToken> xsts_auth(const Settings& settings, const std::string& xbl_token) {
  const Json body = {{"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", Json::array({xbl_token})}}},
                     {"RelyingParty", settings.mcRelyingParty},
                     {"TokenType", "JWT"}};
  ZL_TRY(const Reply r, send_json(settings, settings.xstsBase + "/xsts/authorize", body, kXboxHeaders));
  // Parsing comes before the status check, so an error reply that is not JSON is reported as a
  // parse error and a JSON one with its HTTP status. minecraft_login and minecraft_profile keep
  // the same order.
  auto json = parse_json(r.body);
  if (!json.ok()) return fail("XSTS parse error: " + json.error() + " | body: " + redact_tokens(r.body));
  if (!http_success(r.status)) return fail("XSTS error HTTP " + status_text(r.status) + ": " + redact_tokens(r.body));
  auto token = text_at(*json, "Token");
  if (!token) return fail("XSTS token missing");
  return ServiceToken{*token, user_hash(*json)};
}

Result<std::string> minecraft_login(const Settings& settings, const std::string& user_hash,
                                    const std::string& xsts_token) {
  // Hash and token travel in one string: hash "12" and token "ab" give "XBL3.0 x=12;ab".
  const Json body = {{"identityToken", "XBL3.0 x=" + user_hash + ";" + xsts_token}};
  ZL_TRY(const Reply r, send_json(settings, settings.mcServicesBase + "/authentication/login_with_xbox", body, {}));
  auto json = parse_json(r.body);
  if (!json.ok()) return fail("Minecraft login parse error: " + json.error() + " | body: " + redact_tokens(r.body));
  if (!http_success(r.status)) {
    return fail("Minecraft login error HTTP " + status_text(r.status) + ": " + redact_tokens(r.body));
  }
  auto token = text_at(*json, "access_token");
  if (!token) return fail("Minecraft access token missing");
  return *token;
}

// Makes its request directly, as send_json is for POST with a JSON body. The reply must hold both
// id and name; if one is missing, the call fails.
Result<MinecraftProfile> minecraft_profile(const Settings& settings, const std::string& access_token) {
  const HttpRequest request{"GET",
                            settings.mcServicesBase + "/minecraft/profile",
                            {{"Authorization", "Bearer " + access_token}},
                            std::nullopt};
  ZL_TRY(const HttpResponse res, http_request(http_trust(settings), request));
  const std::string body = res.body_read ? body_text(res) : std::string();
  auto json = parse_json(body);
  if (!json.ok()) return fail("Minecraft profile parse error: " + json.error() + " | body: " + redact_tokens(body));
  if (!http_success(res.status)) {
    return fail("Minecraft profile error HTTP " + status_text(res.status) + ": " + redact_tokens(body));
  }
  auto id = text_at(*json, "id");
  if (!id) return fail("UUID missing");
  auto name = text_at(*json, "name");
  if (!name) return fail("Name missing");
  return MinecraftProfile{*id, *name};
}

namespace {

// The chain itself; every secret it sends or receives goes into `secrets` as soon as it has it.
Result<LauncherProfile> sign_in(const AppHandle& app, const Result<Layout>& resolved, const std::string& client_id,
                                const std::string& device_code, std::uint64_t interval, std::uint64_t expires_in,
                                const PollClock& clock, Secrets& secrets) {
  const Settings& settings = app.settings();
  ZL_TRY(const MsaTokenResponse msa, poll_device_code(settings, client_id, device_code, interval, expires_in, clock));
  secrets.push_back(msa.access_token);
  if (msa.refresh_token) secrets.push_back(*msa.refresh_token);
  ZL_TRY(const ServiceToken xbl, xbox_live_auth(settings, msa.access_token));
  // The hash may be empty; mask_secrets skips values shorter than kShortestSecret, so an empty
  // entry does nothing.
  secrets.insert(secrets.end(), {xbl.token, xbl.user_hash});
  ZL_TRY(const ServiceToken xsts, xsts_auth(settings, xbl.token));
  secrets.insert(secrets.end(), {xsts.token, xsts.user_hash});
  // The XSTS hash wins, and the Xbox Live one stands in when it is empty. If both are empty, the
  // login is still sent.
  const std::string& uhs = xsts.user_hash.empty() ? xbl.user_hash : xsts.user_hash;
  ZL_TRY(const std::string mc_token, minecraft_login(settings, uhs, xsts.token));
  secrets.push_back(mc_token);
  ZL_TRY(const MinecraftProfile mc, minecraft_profile(settings, mc_token));
  // The token's lifetime is added to this time: with now = 1000 and expires_in = 3600 the profile
  // expires at 4600.
  ZL_TRY(const std::uint64_t now, unix_seconds_now());

  LauncherProfile profile;
  profile.mode = "premium";
  profile.username = mc.name;
  profile.uuid = mc.id;
  profile.accessToken = mc_token;
  profile.refreshToken = msa.refresh_token;
  // Saturates rather than wrapping for a lifetime no real token has.
  profile.expiresAt = now > std::numeric_limits<std::uint64_t>::max() - msa.expires_in
                          ? std::numeric_limits<std::uint64_t>::max()
                          : now + msa.expires_in;

  // Storing comes last, so a failure in the steps above returns before the layout is used.
  ZL_TRY(const Layout layout, resolved);
  ZL_TRY_VOID(create_install_dir(layout));
  ZL_TRY_VOID(write_profile(layout, profile));
  return profile;
}

}  // namespace

Result<LauncherProfile> finish_premium_login(const AppHandle& app, const Result<Layout>& layout,
                                             const std::string& client_id, const std::string& device_code,
                                             std::uint64_t interval, std::uint64_t expires_in, const PollClock& clock) {
  // The device code is the first secret, since polling uses it and may fail before a token has
  // come.
  Secrets secrets{device_code};
  auto profile = sign_in(app, layout, client_id, device_code, interval, expires_in, clock, secrets);
  // sign_in fills the list through its reference, so after a failure it holds what was collected
  // up to the failing step. A successful profile is returned with its tokens unmasked.
  if (!profile.ok()) return fail(mask_secrets(profile.error(), secrets));
  return profile;
}

}  // namespace zl
