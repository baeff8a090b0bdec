#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "app/layout.h"
#include "core/archive/entry_name.h"
#include "core/archive/zip_reader.h"
#include "core/files/fd.h"
#include "core/files/fs.h"
#include "core/files/remove_tree.h"
#include "core/text.h"
#include "launch/jna_folder.h"
#include "launch/libraries.h"
#include "launch/zip_entry_file.h"

namespace zl {
namespace {

Failure refuse(const std::filesystem::path& dir, std::string_view why) {
  return fail("refusing the JNA folder " + path_text(dir) + ": " + std::string(why));
}

// The folder sits in a folder that every user can write to, and the game loads native code from
// it: it must be a real directory of this user that nobody else can write to. The checks run on
// the opened directory itself, so the entry cannot be swapped between check and use.
Result<Fd> open_private_dir(const std::filesystem::path& dir) {
  if (dir.has_parent_path()) ZL_TRY_VOID(create_dir_all(dir.parent_path()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text(errno));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return fail(os_error_text(errno));
  if (S_ISLNK(st.st_mode)) return refuse(dir, "it is a symbolic link");
  if (!S_ISDIR(st.st_mode)) return refuse(dir, "it is not a directory");
  auto opened = open_fd(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!opened.ok()) return refuse(dir, opened.error());
  Fd fd = std::move(opened.value());
  if (::fstat(fd.get(), &st) != 0) return fail(os_error_text(errno));
  if (!S_ISDIR(st.st_mode)) return refuse(dir, "it is not a directory");
  if (st.st_uid != ::geteuid()) return refuse(dir, "it belongs to another user");
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) return fail(os_error_text(errno));
  return fd;
}

// Removes the folder (or what stands in its place) when it is this user's; a link is removed, never
// followed. Another user's entry stays, and open_private_dir then refuses it.
void remove_own_entry(const std::filesystem::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return;
  // Nobody else may add entries while it is being emptied.
  if (S_ISDIR(st.st_mode)) ::chmod(dir.c_str(), 0700);
  remove_tree_forcibly(dir);
}

// JNA's macOS x86-64 dispatch library.
bool is_dispatch_library(std::string_view name) {
  return name.find("libjnidispatch") != std::string_view::npos && name.find("darwin") != std::string_view::npos &&
         name.find("darwin-aarch64") == std::string_view::npos && name.find("darwin-arm64") == std::string_view::npos;
}

bool is_jna_jar(const std::filesystem::path& jar) {
  const std::string name = jar.filename().string();
  return is_valid_utf8(name) && name.starts_with("jna-") && name.ends_with(".jar");
}

// Unpacks the first dispatch library of one jar; answers whether the jar held one.
Result<bool> unpack_dispatch_library(const std::filesystem::path& jar, const Fd& dir) {
  ZL_TRY(const ZipArchive zip, open_zip_archive(jar));
  for (std::size_t i = 0; i < zip.entries.size(); ++i) {
    const std::string& name = zip.entries[i].name;
    if (!is_safe_entry_name(name) || !is_dispatch_library(utf8_lossy(name))) continue;
    const auto file_name = entry_file_name(name);
    if (!file_name) continue;
    UnpackTally tally;
    ZL_TRY_VOID(count_unpacked_entry(tally));
    // Created afresh inside the private folder; an entry already there is never written through.
    const int fd = ::openat(dir.get(), file_name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) return true;
    if (fd < 0) return fail(os_error_text(errno));
    Fd out(fd);
    ZL_TRY(ZipEntryReader reader, open_zip_entry(zip, i));
    ZL_TRY_VOID(copy_zip_entry(reader, out.get(), tally));
    ZL_TRY_VOID(out.close());
    return true;
  }
  return false;
}

}  // namespace

Result<void> ensure_jna_dir_at(const std::filesystem::path& dir) {
  ZL_TRY(const Fd fd, open_private_dir(dir));
  return {};
}

Result<void> ensure_jna_native_at(const std::vector<std::filesystem::path>& classpath,
                                  const std::filesystem::path& dir) {
  remove_own_entry(dir);
  ZL_TRY(const Fd folder, open_private_dir(dir));
  for (const std::filesystem::path& jar : classpath) {
    if (!is_jna_jar(jar)) continue;
    ZL_TRY(const bool unpacked, unpack_dispatch_library(jar, folder));
    if (unpacked) return {};
  }
  return {};
}

Result<void> ensure_jna_dir() { return ensure_jna_dir_at(Layout::jna_dir()); }

Result<void> ensure_jna_native(const std::vector<std::filesystem::path>& classpath) {
  return ensure_jna_native_at(classpath, Layout::jna_dir());
}

}  // namespace zl
