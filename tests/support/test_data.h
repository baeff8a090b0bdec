#pragma once
// The real documents of tests/data (its README says what each is), for the test programs, which are
// built with ZELTO_TEST_DATA_DIR naming that folder.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/files/fs.h"
#include "core/json/json.h"

namespace zl::test {

inline const char* const kVanillaFile = "gamedir/versions/1.20.1/1.20.1.json";
inline const char* const kFabricFile =
    "gamedir/versions/fabric-loader-0.14.21-1.20.1/fabric-loader-0.14.21-1.20.1.json";
inline const char* const kVersionManifestFile = "gamedir/versions/version_manifest_v2.json";
inline const char* const kAssetIndexFile = "gamedir/assets/indexes/5.json";
inline const char* const kLoaderMetaFile = "fabric/fabric-installer-0.14.21.json";

inline std::filesystem::path test_data_path(const std::filesystem::path& relative) {
  return std::filesystem::path(ZELTO_TEST_DATA_DIR) / relative;
}

// A document that cannot be read fails the test that wanted it: thrown, so that GoogleTest names it
// wherever the reading happens (a fixture's set-up, a fake server's constructor).
inline std::string test_data_text(const std::filesystem::path& relative) {
  const auto path = test_data_path(relative);
  auto text = read_file(path);
  if (!text.ok()) throw std::runtime_error("test data " + path.string() + ": " + text.error());
  return std::move(*text);
}

inline Json test_data_json(const std::filesystem::path& relative) {
  auto doc = parse_json(test_data_text(relative));
  if (!doc.ok()) throw std::runtime_error("test data " + test_data_path(relative).string() + ": " + doc.error());
  return std::move(*doc);
}

}  // namespace zl::test
