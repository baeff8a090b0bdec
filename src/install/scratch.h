#pragma once
// The folder one install downloads into, and the names of what it holds.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace zl {

struct Scratch {
  std::filesystem::path dir;

  std::filesystem::path java_archive() const;                                       // java17.archive
  std::filesystem::path java_archive_checksum() const;                              // java17.archive.sha256.txt
  std::filesystem::path fabric_installer(std::string_view version) const;           // fabric-installer-<v>.jar
  std::filesystem::path fabric_installer_checksum(std::string_view version) const;  // ... .jar.sha1
  std::filesystem::path pack_archive() const;                                       // pack.zip
  std::filesystem::path pack_extract_dir() const;                                   // extract
  std::filesystem::path core_jar(std::string_view jar_name) const;                  // the core jar under its own name
  std::filesystem::path auth_jar() const;                                           // zelto-auth.jar
  std::filesystem::path fabric_api_jar() const;                                     // fabric-api.jar
};

// A new folder "orvik-launcher-<unix_millis>" in `temp_dir` (made first with its parents when
// missing), for its owner alone (0700). A name that is already taken is never reused: the first
// free one with a suffix ("-1", "-2", ...) is made instead, so that nothing prepared there
// beforehand is ever run. Fails with the I/O error's text.
Result<Scratch> create_scratch_dir(const std::filesystem::path& temp_dir, std::uint64_t unix_millis);

}  // namespace zl
