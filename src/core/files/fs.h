#pragma once
// core/files: file descriptors and I/O texts, digests and the installation's file helpers.
// File-system helpers with the program's I/O error texts ("No such file or directory (os error 2)").
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/files/fd.h"
#include "core/result.h"

namespace zl {

std::string os_error_text(int err);
std::string os_error_text(const std::error_code& ec);

// Whether an entry of any kind is there: its status can be read, symbolic links followed.
bool entry_exists(const std::filesystem::path& path);

// Reads a whole file; fails with the I/O error's text.
Result<std::string> read_file(const std::filesystem::path& path);

// Creates a directory and its missing parents (0777 before the file-creation mask).
Result<void> create_dir_all(const std::filesystem::path& path);

// Makes a folder that did not exist before: `path`, or when that name is taken (by anything, a
// link included) the first free one of `path`-1, `path`-2, ...; an existing folder is never
// reused. `mode` applies before the file-creation mask; the parent must exist. Yields the path made.
Result<std::filesystem::path> create_fresh_dir(const std::filesystem::path& path, unsigned mode);

// Replaces `path` whole: the bytes go to a new file in the same folder, created with `mode`
// (before the file-creation mask) and flushed to disk, which then takes the target's place in one
// rename. A failure at any step leaves the previous file as it was. With `exact_mode` the new file
// gets exactly `mode`, whatever the mask.
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode, bool exact_mode);

// Whether committing a file waits until its bytes are on the disk.
enum class Flush {
  ToDisk,  // after a crash the target is the previous file or the whole new one
  No,      // after a crash the target may have lost bytes that had not reached the disk yet
};

// The last step of writing a file under another name: `file` (written in full at `partial`) is
// flushed to disk as asked, closed, and renamed to `target`. At the first failure `partial` is
// removed and the I/O error's text returned; `target` is then as it was.
Result<void> commit_file(Fd& file, const std::filesystem::path& partial, const std::filesystem::path& target,
                         Flush flush);

// The path as text: its bytes read as UTF-8, each invalid sequence replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace zl
