/*
 * Builds the class path and the table of placeholder values, and replaces ${name} in an argument
 * with its value. An argument is scanned once from left to right, and inserted values aren't
 * scanned again. Unknown placeholders stay in the text unchanged.
 */
#include "launch/arguments/placeholders.h"

#include "core/files/fs.h"

namespace zl {

// Java searches the class path in order, so the libraries keep theirs and come before the client
// jar: a.jar, b.jar and client.jar give a.jar:b.jar:client.jar.
std::string build_classpath(const std::vector<std::filesystem::path>& libraries,
                            const std::filesystem::path& client_jar) {
  std::string out;
  for (const auto& jar : libraries) {
    out += path_text(jar);
    out += ':';
  }
  out += path_text(client_jar);
  return out;
}

PlaceholderMap build_placeholder_map(const LaunchValues& values, const VersionDocument& vanilla) {
  // Either the asset index or its id can be missing; both cases leave this empty, and the default
  // in the table applies.
  const auto index_id = vanilla.asset_index ? vanilla.asset_index->id : std::nullopt;
  return {
      {"auth_player_name", values.player_name},
      {"auth_uuid", values.player_uuid},
      {"auth_access_token", values.access_token},
      {"user_type", values.user_type},
      {"version_name", values.version_name},
      {"version_type", "release"},
      {"game_directory", path_text(values.game_directory)},
      {"assets_root", path_text(values.assets_directory)},
      {"assets_index_name", index_id.value_or("1.20")},
      {"natives_directory", path_text(values.natives_directory)},
      {"library_directory", path_text(values.library_directory)},
      {"classpath", values.classpath},
      {"classpath_separator", ":"},
      {"launcher_name", "Zelto Launcher"},
      {"launcher_version", "0.0.1"},
      {"user_properties", "{}"},
      {"auth_session", values.access_token},
      {"clientid", ""},
      {"auth_xuid", ""},
  };
}

std::string fill_placeholders(std::string_view argument, const PlaceholderMap& placeholders) {
  std::string out;
  out.reserve(argument.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = argument.find("${", pos);
    // With no "${" left, close becomes npos too, so the next test covers both that and a missing
    // "}".
    const std::size_t close = open == std::string_view::npos ? open : argument.find('}', open + 2);
    if (close == std::string_view::npos) break;
    const auto it = placeholders.find(argument.substr(open + 2, close - open - 2));
    // In "${a${classpath}" the first name read is "a${classpath", which is unknown; the scan
    // resumes after the first "$" and then fills in classpath.
    if (it == placeholders.end()) {
      // Keys never hold "$" or "{", so a known placeholder may still begin after this "$".
      out.append(argument.substr(pos, open + 1 - pos));
      pos = open + 1;
      continue;
    }
    out.append(argument.substr(pos, open - pos));
    out += it->second;
    pos = close + 1;
  }
  // Copies what lies beyond the last placeholder handled; when there was none, that is the whole
  // argument.
  out.append(argument.substr(pos));
  return out;
}

}  // namespace zl
