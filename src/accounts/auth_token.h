#pragma once
#include <string>

#include "app/app_handle.h"
#include "core/result.h"

namespace zl {

// Writes the auth mod's token file game/config/zelto-auth.json, owner-only, replaced whole.
Result<void> write_auth_token(const AppHandle& app, const std::string& username, const std::string& token);

}  // namespace zl
