#pragma once
#include "config/app_config.h"

namespace zl {

// Settings by plug-in name: "updater" -> {"active": true, "pubkey": <updaterPubkey setting>}.
Json plugin_settings();

}  // namespace zl
