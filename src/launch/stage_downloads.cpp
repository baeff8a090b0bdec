#include "launch/stage_downloads.h"

#include <utility>

#include "app/downloads.h"
#include "core/json/lookup.h"

namespace zl {

FileChecks file_checks_at(const Json& described) {
  FileChecks checks;
  if (auto sha1 = text_at(described, "sha1")) checks.sha1 = Digest{DigestAlgorithm::Sha1, std::move(*sha1)};
  // A whole number that is not negative; a value built in code may hold one as a signed number.
  const Json* size = value_at(described, "size");
  if (size != nullptr &&
      (size->is_number_unsigned() || (size->is_number_integer() && size->get<std::int64_t>() >= 0))) {
    checks.size = size->get<std::uint64_t>();
  }
  return checks;
}

Result<void> fetch_checked(StageDownloads& stage, const std::string& url, const std::filesystem::path& target,
                           const FileChecks& checks) {
  if (!stage.downloader) {
    ZL_TRY(Downloader made, make_downloader(stage.settings));
    stage.downloader.emplace(std::move(made));
  }
  return download(*stage.downloader,
                  DownloadRequest{.url = url, .target = target, .expected = checks.sha1, .size = checks.size});
}

}  // namespace zl
