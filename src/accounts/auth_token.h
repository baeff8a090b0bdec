#pragma once
#include <string>

#include "app/layout.h"
#include "core/result.h"

namespace zl {

// Writes the auth mod's token file game/config/zelto-auth.json in `layout` (creating the install
// directory when missing), owner-only, replaced whole.
Result<void> write_auth_token(const Layout& layout, const std::string& username, const std::string& token);

}  // namespace zl
