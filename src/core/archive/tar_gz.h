#pragma once
// Unpacking a gzip-compressed tar archive (libarchive), streamed through fixed buffers.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/archive/unpack_limit.h"
#include "core/result.h"

namespace zl {

// Unpacks every entry under `dest` (created with its missing parents), in archive order. Files and
// directories get the archive's permission bits without set-user-id, set-group-id and sticky bits;
// owners are not applied; existing files are replaced; symbolic links and hard links are made as
// stored. An entry that would land outside `dest` is not written and the rest go on: an absolute
// name, a ".." component, a path through a symbolic link, or a hard link to such a name. Any other
// kind of entry (a device, a FIFO) fails the unpack before anything of it is made, with "the archive
// holds an entry that is not a file, folder or link: " and its name. An uncompressed tar archive is
// read too. What the entries make may not pass `max_bytes`, counted in blocks of
// kUnpackedBlockBytes as the disk takes them: a block for each missing folder made for an entry,
// and the entry's size in whole blocks, at least one. A file counts its whole size as its header
// declares it before anything of it is written, the holes of a sparse file included, which a copy
// of it would fill. An entry or data that would take the total past fails the unpack before it is
// made or written, with unpack_limit_text of the limit ("the archive unpacks to more than the limit
// of <n> bytes"); `max_bytes` is for tests. Fails with libarchive's text (for an input that is no
// gzip tar archive, a damaged or cut-short one, a header with a wrong checksum included, or a write
// that fails) or an I/O error's text, leaving what was written.
Result<void> extract_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& dest,
                            std::uint64_t max_bytes = kMaxUnpackedBytes);

// One entry of a tar archive as stored.
struct TarEntry {
  enum class Type { File, Directory, Symlink, Hardlink, Other };
  std::string name;
  Type type = Type::Other;
  std::string link;           // a symbolic link's target, or the name a hard link refers to
  bool carries_data = false;  // a hard link whose header gives it data of its own
};

// Reads the headers of every entry, in archive order, without writing anything; `on_entry` may
// stop the walk with a failure. Fails like extract_tar_gz for an input it cannot read; an entry of
// another kind is only reported, as Other.
Result<void> scan_tar_gz(const std::filesystem::path& archive,
                         const std::function<Result<void>(const TarEntry&)>& on_entry);

}  // namespace zl
