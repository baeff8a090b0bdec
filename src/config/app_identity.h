/*
 * Declares the builder of the program's identity, which fails on an unparsable version text.
 */
#pragma once
#include "config/app_config.h"

namespace zl {

Result<AppIdentity> app_identity();

}  // namespace zl
