/*
 * Turns the digest and size given by a version file into checks, and downloads files against them
 * through a client kept in the caller's StageDownloads.
 */
#include "launch/stage_downloads.h"

#include <utility>

#include "app/downloads.h"
#include "core/json/lookup.h"

namespace zl {

FileChecks file_checks_at(const Json& described) {
  return file_checks_of(text_at(described, "sha1"), u64_at(described, "size"));
}

FileChecks file_checks_of(const std::optional<std::string>& sha1, std::optional<std::uint64_t> size) {
  FileChecks checks;
  if (sha1) checks.sha1 = Digest{DigestAlgorithm::Sha1, *sha1};
  checks.size = size;
  return checks;
}

Result<void> fetch_checked(StageDownloads& stage, const std::string& url, const std::filesystem::path& target,
                           const FileChecks& checks) {
  // The client is stored only once it has been built, so after a failure the next download tries
  // to build it again.
  if (!stage.downloader) {
    ZL_TRY(Downloader made, make_downloader(stage.settings));
    stage.downloader.emplace(std::move(made));
  }
  return download(*stage.downloader,
                  DownloadRequest{.url = url, .target = target, .expected = checks.sha1, .size = checks.size});
}

}  // namespace zl
