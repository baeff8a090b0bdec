#pragma once
// Unpacking a gzip-compressed tar archive (libarchive), streamed through fixed buffers.
#include <filesystem>

#include "core/result.h"

namespace zl {

// Unpacks every entry under `dest` (created with its missing parents), in archive order. Files and
// directories get the archive's permission bits without set-user-id, set-group-id and sticky bits;
// owners are not applied; existing files are replaced; symbolic links are made as stored. An entry
// that would land outside `dest` is not written and the rest go on: an absolute name, a ".."
// component, a path through a symbolic link, or a hard link to such a name. An uncompressed tar
// archive is read too. Fails with libarchive's text (for an input that is no gzip tar archive, a
// damaged or cut-short one, or a write that fails) or an I/O error's text, leaving what was written.
Result<void> extract_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& dest);

}  // namespace zl
