#pragma once
// The real version files shared beside the repository; tests skip when they are absent.
#include <filesystem>
#include <string>

#include "core/files/fs.h"
#include "core/json/json.h"

namespace zl::test {

inline std::filesystem::path fixtures_dir() { return ZELTO_FIXTURES_DIR; }

inline bool have_version_fixtures() {
  return std::filesystem::is_directory(fixtures_dir() / "gamedir" / "versions") &&
         std::filesystem::is_directory(fixtures_dir() / "legacy");
}

inline Result<Json> read_fixture_json(const std::filesystem::path& relative) {
  ZL_TRY(const std::string text, read_file(fixtures_dir() / relative));
  return parse_json(text);
}

inline const char* const kVanillaFile = "gamedir/versions/1.20.1/1.20.1.json";
inline const char* const kFabricFile =
    "gamedir/versions/fabric-loader-0.14.21-1.20.1/fabric-loader-0.14.21-1.20.1.json";

}  // namespace zl::test
