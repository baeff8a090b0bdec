/*
 * Copies single files and whole folders, and gives SHA-256 digests of files. The folder copy walks
 * the source depth first, calling itself for each folder and the single-file copy for everything
 * else. The first failure ends the whole walk, and what was copied by then stays in place.
 */
#include "core/files/file_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

#include "core/files/digest.h"
#include "core/files/fd.h"
#include "core/files/fs.h"

namespace zl {

namespace {

constexpr std::size_t kCopyBufferSize = std::size_t{128} * 1024;

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

Result<void> create_parent_dirs(const std::filesystem::path& target) {
  const std::filesystem::path parent = target.parent_path();
  // A bare name such as "a.txt" has no parent part, so there is nothing to create.
  if (parent.empty()) return {};
  return create_dir_all(parent);
}

}  // namespace

Result<void> copy_regular_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  ZL_TRY(const Fd in, open_fd(from, O_RDONLY));
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return fail(os_error_text(errno));
  // A FIFO or device would block or never end; only regular files are copied.
  if (!S_ISREG(st.st_mode)) return fail(os_error_text(EINVAL));
  // Drops the file type and keeps the permission, set-id and sticky bits: 0100755 becomes 0755.
  const mode_t mode = st.st_mode & 07777;
  ZL_TRY(Fd out, open_fd(to, O_WRONLY | O_CREAT | O_TRUNC, mode));
  // An existing target keeps its old bits through open(); the source's bits must replace them.
  if (::fchmod(out.get(), mode) != 0) return fail(os_error_text(errno));
  const std::unique_ptr<unsigned char[]> buf(new unsigned char[kCopyBufferSize]);
  while (true) {
    ZL_TRY(const std::size_t n, read_some(in.get(), buf.get(), kCopyBufferSize));
    if (n == 0) break;
    ZL_TRY_VOID(write_all(out.get(), buf.get(), n));
  }
  // Closed explicitly because the destructor would discard a late write error.
  return out.close();
}

Result<std::string> sha256_file(const std::filesystem::path& path) {
  return digest_file(path, DigestAlgorithm::Sha256);
}

Result<void> copy_dir_contents(const std::filesystem::path& src, const std::filesystem::path& dest) {
  struct stat st {};
  if (::stat(src.c_str(), &st) != 0) return {};
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(src.c_str()));
  if (!dir) return fail(os_error_text(errno));
  while (true) {
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return fail(os_error_text(errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::filesystem::path from = src / name;
    const std::filesystem::path to = dest / name;
    struct stat entry_st {};
    // A dangling link fails this stat and goes to the file copy, whose open then reports the
    // error.
    if (::stat(from.c_str(), &entry_st) == 0 && S_ISDIR(entry_st.st_mode)) {
      ZL_TRY_VOID(create_dir_all(to));
      ZL_TRY_VOID(copy_dir_contents(from, to));
    } else {
      // `dest` itself may not exist yet when its first entry is a file; an empty source never
      // creates it.
      ZL_TRY_VOID(create_parent_dirs(to));
      ZL_TRY_VOID(copy_regular_file(from, to));
    }
  }
  return {};
}

}  // namespace zl
