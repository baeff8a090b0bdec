#pragma once
// The values that the argument templates name as "${key}", and the class path they carry.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "launch/version_document.h"

namespace zl {

// The offline stand-in for an access token; the game is told the player is not signed in.
inline constexpr std::string_view kOfflineAccessToken = "0";

// What the launch has gathered before it builds the command line.
struct LaunchValues {
  std::string player_name;
  std::string player_uuid;
  std::string access_token;  // kOfflineAccessToken unless signed in
  std::string user_type;     // "msa" or "legacy"
  std::string version_name;  // the Fabric version id
  std::filesystem::path game_directory;
  std::filesystem::path assets_directory;
  std::filesystem::path library_directory;
  std::filesystem::path natives_directory;
  std::string classpath;  // from build_classpath
};

using PlaceholderMap = std::map<std::string, std::string, std::less<>>;

// The library jars in class-path order, then the client jar, joined with ":".
std::string build_classpath(const std::vector<std::filesystem::path>& libraries,
                            const std::filesystem::path& client_jar);

// The nineteen keys; `assets_index_name` is the vanilla document's `assetIndex.id`, "1.20" without one.
PlaceholderMap build_placeholder_map(const LaunchValues& values, const VersionDocument& vanilla);

// Every known "${key}" replaced by its value; unknown ones stay as written. Inserted values are
// not scanned again, so a player name that spells a placeholder stays literal. The result is
// still exactly one argument, whatever the values hold.
std::string fill_placeholders(std::string_view argument, const PlaceholderMap& placeholders);

}  // namespace zl
