#pragma once
#include "app/app_handle.h"

namespace zl {

// Plays the progress events of an update (twelve events over 2.9 seconds) without fetching,
// checking or changing anything. Blocks its thread for the pauses.
void simulate_launcher_update(AppHandle& app);

}  // namespace zl
