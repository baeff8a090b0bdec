/*
 * Reduces an archive entry's name to a bare file name and copies the entry's data through a 64 KiB
 * buffer to a descriptor supplied by the caller, which stays open afterwards.
 */
#include "launch/zip_entry_file.h"

#include <memory>

#include "core/files/fd.h"

namespace zl {
namespace {

constexpr std::size_t kCopyBufferSize = std::size_t{64} * 1024;

}  // namespace

std::optional<std::string> entry_file_name(std::string_view entry_name) {
  const std::size_t slash = entry_name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? entry_name : entry_name.substr(slash + 1);
  // "natives/libx.so" gives "libx.so", while "natives/" leaves nothing after the slash and gives
  // none.
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return std::string(last);
}

Result<void> copy_zip_entry(ZipEntryReader& reader, int out_fd, UnpackTally& tally) {
  const std::unique_ptr<unsigned char[]> buf(new unsigned char[kCopyBufferSize]);
  while (true) {
    ZL_TRY(const std::size_t n, read_zip_entry(reader, buf.get(), kCopyBufferSize));
    // Zero bytes mark the end of the entry, so an empty entry succeeds without a write.
    if (n == 0) return {};
    ZL_TRY_VOID(count_unpacked(tally, n));
    ZL_TRY_VOID(write_all(out_fd, buf.get(), n));
  }
}

}  // namespace zl
