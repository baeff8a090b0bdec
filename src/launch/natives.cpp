/*
 * Unpacks the native libraries of one jar straight into a single folder, dropping the archive's
 * own folders. Entries are filtered by name first, then opened, counted against one tally for the
 * whole archive, and copied out. A single entry that cannot be opened or written is skipped, while
 * an exhausted tally ends the work.
 */
#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/archive/entry_name.h"
#include "core/archive/zip_reader.h"
#include "core/files/fd.h"
#include "core/text.h"
#include "launch/libraries.h"
#include "launch/zip_entry_file.h"

namespace zl {
namespace {

constexpr std::string_view kNativeEndings[] = {".dylib", ".jnilib", ".so", ".dll"};

bool is_native_library(std::string_view file_name) {
  return std::any_of(std::begin(kNativeEndings), std::end(kNativeEndings),
                     [&](std::string_view ending) { return file_name.ends_with(ending); });
}

}  // namespace

void extract_natives(const std::filesystem::path& jar, const std::filesystem::path& natives_dir,
                     const LibraryEntry& entry, std::uint64_t max_bytes) {
  const std::vector<std::string>& excluded = entry.extract_exclude;
  auto zip = open_zip_archive(jar);
  if (!zip.ok()) return;
  UnpackTally tally{.limit = max_bytes};
  for (std::size_t i = 0; i < zip->entries.size(); ++i) {
    const std::string& name = zip->entries[i].name;
    if (!is_safe_entry_name(name) || name.ends_with('/')) continue;
    // The exclusions come from JSON text, so the entry's name is made valid UTF-8 before the
    // prefixes are compared. "META-INF/" excludes everything below that folder.
    const std::string readable = utf8_lossy(name);
    if (std::any_of(excluded.begin(), excluded.end(),
                    [&](const std::string& prefix) { return readable.starts_with(prefix); })) {
      continue;
    }
    const auto file_name = entry_file_name(name);
    if (!file_name || !is_valid_utf8(*file_name) || !is_native_library(*file_name)) continue;
    auto reader = open_zip_entry(*zip, i);
    if (!reader.ok()) continue;
    // Counting comes before the file is created, so no empty file is left behind once the limit is
    // reached.
    if (!count_unpacked_entry(tally).ok()) return;
    // Libraries of the same name overwrite one another: the last in archive order stays.
    auto out = open_fd(natives_dir / *file_name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!out.ok()) continue;
    (void)copy_zip_entry(*reader, out->get(), tally);
  }
}

}  // namespace zl
