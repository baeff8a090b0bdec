#pragma once
// What the launch's file steps share: the checks that a version file gives for a file it names,
// and one client for all the downloads of a stage.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/settings.h"
#include "core/files/fs.h"
#include "core/json/json.h"
#include "core/net/download.h"
#include "core/result.h"

namespace zl {

// The `sha1` (text) and `size` (whole number of bytes) that an object of a version file or an
// asset index gives for the file it describes; either may be absent.
struct FileChecks {
  std::optional<Digest> sha1;
  std::optional<std::uint64_t> size;
};
FileChecks file_checks_at(const Json& described);
FileChecks file_checks_of(const std::optional<std::string>& sha1, std::optional<std::uint64_t> size);

// The downloads of one stage, one after another on one client; the client is built at the first
// download, so a stage that finds everything in place builds none.
struct StageDownloads {
  const Settings& settings;
  std::optional<Downloader> downloader{};
};

// Downloads `url` to `target` (the mirrors and retries of every download), checked against
// `checks`; a mismatch fails with a text naming the target, the expected and the actual value.
Result<void> fetch_checked(StageDownloads& stage, const std::string& url, const std::filesystem::path& target,
                           const FileChecks& checks);

}  // namespace zl
