#pragma once
#include "config/app_config.h"

namespace zl {

// The 512 x 512 RGBA window icon, decoded from its compressed form.
Result<RgbaImage> window_icon();

}  // namespace zl
