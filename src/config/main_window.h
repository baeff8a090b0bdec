#pragma once
#include "config/app_config.h"

namespace zl {

// The one window: "main", 720 x 420, placed by the system, not resizable.
WindowConfig main_window_config();

}  // namespace zl
