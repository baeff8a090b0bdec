/*
 * Stores a username and token with the current time as JSON, making the folders first; a failed
 * step ends the call before the file is replaced.
 */
#include "accounts/auth_token.h"

#include "app/layout.h"
#include "core/clock.h"
#include "core/files/fs.h"
#include "core/json/json.h"

namespace zl {

Result<void> write_auth_token(const Layout& layout, const std::string& username, const std::string& token) {
  ZL_TRY_VOID(create_install_dir(layout));
  ZL_TRY_VOID(create_dir_all(layout.config_dir()));
  ZL_TRY(const std::uint64_t now, unix_seconds_now());
  const Json doc = {{"issuedAt", now}, {"token", token}, {"username", username}};
  return replace_file(layout.auth_token_file(), write_json_pretty(doc), 0600, true);
}

}  // namespace zl
