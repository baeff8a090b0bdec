#pragma once
// The launch values of an offline player, as the launch gathers them, for the argument tests.
#include "launch/arguments/placeholders.h"

namespace zl::test {

inline const char* const kSampleGameDir = "/home/p/Zelto Launcher/game";
inline const char* const kSampleFabricId = "fabric-loader-0.14.21-1.20.1";

inline LaunchValues offline_launch_values() {
  LaunchValues v;
  v.player_name = "abc";
  v.player_uuid = "3d5cec06-bd15-31fa-982f-5dac8c06f1c7";
  v.access_token = "0";
  v.user_type = "legacy";
  v.version_name = kSampleFabricId;
  v.game_directory = kSampleGameDir;
  v.assets_directory = "/home/p/Zelto Launcher/game/assets";
  v.library_directory = "/home/p/Zelto Launcher/game/libraries";
  v.natives_directory = "/home/p/Zelto Launcher/game/natives";
  return v;
}

}  // namespace zl::test
