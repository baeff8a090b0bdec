#pragma once
#include "config/app_config.h"

namespace zl {

// The configured version text ("0.0.1"); the self-update compares the manifest with it.
const char* app_version_text();

Result<AppIdentity> app_identity();

}  // namespace zl
