#pragma once
// Single files taken out of the jars of a launch (native libraries, JNA's dispatch library), each
// into one folder with the archive's folder structure dropped.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/archive/unpack_limit.h"
#include "core/archive/zip_reader.h"
#include "core/result.h"

namespace zl {

// The last component of an entry's name; none for a folder entry or a last component "." or "..".
std::optional<std::string> entry_file_name(std::string_view entry_name);

// Writes the rest of an entry's decompressed data to `out_fd`, counted in `tally` as the data of the
// entry last counted there (count_unpacked_entry): data that would take it past its limit fails the
// copy before it is written, with unpack_limit_text. Otherwise fails with the ZIP reader's or the
// I/O error's text.
Result<void> copy_zip_entry(ZipEntryReader& reader, int out_fd, UnpackTally& tally);

}  // namespace zl
