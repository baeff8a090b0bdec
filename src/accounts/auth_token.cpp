#include "accounts/auth_token.h"

#include "core/files/fs.h"
#include "core/json/json.h"
#include "core/state/install_dir.h"
#include "core/state/install_state.h"

namespace zl {

Result<void> write_auth_token(const AppHandle& app, const std::string& username, const std::string& token) {
  ZL_TRY(const auto dir, resolve_install_dir(app));
  const auto config = game_dir(dir) / "config";
  ZL_TRY_VOID(create_dir_all(config));
  ZL_TRY(const std::uint64_t now, unix_seconds_now());
  const Json doc = {{"issuedAt", now}, {"token", token}, {"username", username}};
  return replace_file(config / "zelto-auth.json", write_json_pretty(doc), 0600, true);
}

}  // namespace zl
