#pragma once
#include "config/app_config.h"

namespace zl {

// The capability `main-window` and the permission sets it names, down to the shell commands.
SecurityConfig security_config();

}  // namespace zl
