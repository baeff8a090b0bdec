/*
 * Streams the entries of a ZIP archive to disk one after another, through a single shared buffer.
 * One tally lasts for the whole extraction, so the limit covers all entries together. Each entry
 * is counted before it is made, and each chunk of data before it is written.
 */
#include "core/archive/unzip.h"

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/archive/entry_name.h"
#include "core/archive/zip_reader.h"
#include "core/files/fd.h"
#include "core/files/fs.h"

namespace zl {
namespace {

constexpr std::size_t kCopyBufferSize = std::size_t{128} * 1024;

Result<void> extract_file(ZipEntryReader& reader, const std::filesystem::path& target, unsigned char* buf,
                          UnpackTally& tally) {
  ZL_TRY(Fd out, open_fd(target, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  while (true) {
    // The read that returns 0 is the one that checks the CRC-32, so the loop has to reach it.
    ZL_TRY(const std::size_t n, read_zip_entry(reader, buf, kCopyBufferSize));
    if (n == 0) break;
    ZL_TRY_VOID(count_unpacked(tally, n));
    ZL_TRY_VOID(write_all(out.get(), buf, n));
  }
  return out.close();
}

}  // namespace

Result<void> unzip_to_dir(const std::filesystem::path& archive, const std::filesystem::path& dest,
                          std::uint64_t max_bytes) {
  ZL_TRY(const ZipArchive zip, open_zip_archive(archive));
  const std::unique_ptr<unsigned char[]> buf(new unsigned char[kCopyBufferSize]);
  UnpackTally tally{.limit = max_bytes};
  for (std::size_t i = 0; i < zip.entries.size(); ++i) {
    // Opened before the name is checked, so an encrypted or malformed entry stops the extraction
    // even if its name would be skipped.
    ZL_TRY(ZipEntryReader reader, open_zip_entry(zip, i));
    const std::string& name = zip.entries[i].name;
    if (!is_safe_entry_name(name)) continue;
    const std::filesystem::path target = dest / name;
    // Must come before create_dir_all: folders already made would no longer count as missing.
    ZL_TRY_VOID(count_unpacked_entry(tally, missing_folders(dest.native(), name)));
    if (name.ends_with('/') || name.ends_with('\\')) {
      ZL_TRY_VOID(create_dir_all(target));
      continue;
    }
    if (!target.parent_path().empty()) ZL_TRY_VOID(create_dir_all(target.parent_path()));
    ZL_TRY_VOID(extract_file(reader, target, buf.get(), tally));
  }
  return {};
}

}  // namespace zl
