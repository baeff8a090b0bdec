#include "core/archive/tar_gz.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/files/fd.h"
#include "core/files/fs.h"
#include "core/text.h"

namespace zl {

namespace {

// Large reads keep unpacking as fast as the system's tar.
constexpr std::size_t kReadBlockSize = std::size_t{128} * 1024;
constexpr int kDiskFlags = ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS;

struct ReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

Failure archive_failure(archive* a) {
  const char* text = archive_error_string(a);
  if (text != nullptr && *text != '\0') return fail(text);
  const int err = archive_errno(a);
  // libarchive gives no text for a gzip stream cut inside its trailer.
  return fail(err > 0 ? os_error_text(err) : std::string("damaged or cut-short tar.gz archive"));
}

// ARCHIVE_RETRY is a header libarchive could not read (a wrong checksum) and would skip, so it stops
// the reading like an outright failure; ARCHIVE_WARN (a name it could not convert, say) does not.
bool read_failed(int status) { return status < ARCHIVE_OK && status != ARCHIVE_WARN; }

// Whether `name` stays under `base` (a path without symbolic links): not absolute, no ".."
// component, and no existing symbolic link before its last component. A link in the last place is
// fine: the entry replaces it.
bool lands_inside(const std::string& base, std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  const std::vector<std::string_view> parts = split_path_components(name);
  if (std::find(parts.begin(), parts.end(), "..") != parts.end()) return false;
  std::string path = base;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    path += '/';
    path += parts[i];
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) break;  // missing: nothing deeper exists either
    if (S_ISLNK(st.st_mode)) return false;
  }
  return true;
}

// The entry's name as stored, also where the locale cannot spell it.
std::string entry_name(archive_entry* entry) {
  if (const char* name = archive_entry_pathname(entry)) return name;
  if (const char* name = archive_entry_pathname_utf8(entry)) return name;
  return {};
}

// A reader of gzip-compressed (or plain) tar archives over `file`.
Result<std::unique_ptr<archive, ReadFree>> open_reader(const Fd& file) {
  std::unique_ptr<archive, ReadFree> in(archive_read_new());
  if (!in) return fail(os_error_text(ENOMEM));
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  if (archive_read_open_fd(in.get(), file.get(), kReadBlockSize) != ARCHIVE_OK) return archive_failure(in.get());
  return in;
}

// libarchive drops the size of a hard link in a plain tar header (reading its data as the next
// header) but marks it as a regular file.
bool carries_data(archive_entry* entry) {
  return archive_entry_hardlink(entry) != nullptr &&
         (archive_entry_size(entry) > 0 || archive_entry_filetype(entry) == AE_IFREG);
}

TarEntry::Type entry_type(archive_entry* entry) {
  if (archive_entry_hardlink(entry) != nullptr) return TarEntry::Type::Hardlink;
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
      return TarEntry::Type::File;
    case AE_IFDIR:
      return TarEntry::Type::Directory;
    case AE_IFLNK:
      return TarEntry::Type::Symlink;
    default:
      return TarEntry::Type::Other;
  }
}

// The size a file or a hard link with data of its own will have once written, holes included: the
// disk writer makes it that long however little data follows.
std::uint64_t declared_size(archive_entry* entry) {
  const TarEntry::Type type = entry_type(entry);
  if (type != TarEntry::Type::File && type != TarEntry::Type::Hardlink) return 0;
  if (archive_entry_size_is_set(entry) == 0 || archive_entry_size(entry) < 0) return 0;
  return static_cast<std::uint64_t>(archive_entry_size(entry));
}

}  // namespace

Result<void> extract_tar_gz(const std::filesystem::path& archive_path, const std::filesystem::path& dest,
                            std::uint64_t max_bytes) {
  ZL_TRY(const Fd file, open_fd(archive_path, O_RDONLY));
  ZL_TRY_VOID(create_dir_all(dest));
  // Entries are written under the destination's real path: with no link in it, every link that
  // libarchive meets on the way is one the archive made.
  std::error_code ec;
  const std::filesystem::path real_dest = std::filesystem::canonical(dest, ec);
  if (ec) return fail(os_error_text(ec));
  const std::string base = real_dest.native() == "/" ? std::string() : real_dest.native();

  ZL_TRY(const auto in, open_reader(file));
  const std::unique_ptr<archive, WriteFree> out(archive_write_disk_new());
  if (!out) return fail(os_error_text(ENOMEM));
  archive_write_disk_set_options(out.get(), kDiskFlags);
  UnpackTally tally{.limit = max_bytes};

  while (true) {
    archive_entry* entry = nullptr;
    const int header = archive_read_next_header(in.get(), &entry);
    if (header == ARCHIVE_EOF) break;
    if (read_failed(header)) return archive_failure(in.get());

    const std::string name = entry_name(entry);
    // Only files, folders and links are unpacked; anything else is refused before it is made.
    if (entry_type(entry) == TarEntry::Type::Other) {
      return fail("the archive holds an entry that is not a file, folder or link: " + path_text(name));
    }
    const char* link = archive_entry_hardlink(entry);
    if (!lands_inside(base, name) || (link != nullptr && !lands_inside(base, link))) continue;
    const std::string target = base + "/" + name;
    const std::string link_target = link != nullptr ? base + "/" + link : std::string();
    // Longer paths make libarchive change the working directory of the whole process.
    if (target.size() >= PATH_MAX || link_target.size() >= PATH_MAX) return fail(os_error_text(ENAMETOOLONG));
    ZL_TRY_VOID(count_unpacked_entry(tally, missing_folders(base, name), declared_size(entry)));
    archive_entry_copy_pathname(entry, target.c_str());
    if (link != nullptr) archive_entry_copy_hardlink(entry, link_target.c_str());
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);

    if (archive_write_header(out.get(), entry) < ARCHIVE_WARN) return archive_failure(out.get());
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
      const int r = archive_read_data_block(in.get(), &block, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      if (read_failed(r)) return archive_failure(in.get());
      ZL_TRY_VOID(count_unpacked_at(tally, static_cast<std::uint64_t>(std::max<la_int64_t>(offset, 0)), size));
      if (archive_write_data_block(out.get(), block, size, offset) < ARCHIVE_WARN) return archive_failure(out.get());
    }
    if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN) return archive_failure(out.get());
  }
  // Directory permissions are applied last, once nothing more is written into them.
  if (archive_write_close(out.get()) < ARCHIVE_WARN) return archive_failure(out.get());
  return {};
}

Result<void> scan_tar_gz(const std::filesystem::path& archive_path,
                         const std::function<Result<void>(const TarEntry&)>& on_entry) {
  ZL_TRY(const Fd file, open_fd(archive_path, O_RDONLY));
  ZL_TRY(const auto in, open_reader(file));
  while (true) {
    archive_entry* entry = nullptr;
    const int header = archive_read_next_header(in.get(), &entry);
    if (header == ARCHIVE_EOF) return {};
    if (read_failed(header)) return archive_failure(in.get());
    TarEntry seen{entry_name(entry), entry_type(entry), {}, carries_data(entry)};
    if (seen.type == TarEntry::Type::Hardlink) seen.link = archive_entry_hardlink(entry);
    if (seen.type == TarEntry::Type::Symlink) {
      const char* target = archive_entry_symlink(entry);
      if (target == nullptr) target = archive_entry_symlink_utf8(entry);
      if (target != nullptr) seen.link = target;
    }
    ZL_TRY_VOID(on_entry(seen));
    // Skipping still reads the data, so a damaged or cut-short archive fails here too.
    if (read_failed(archive_read_data_skip(in.get()))) return archive_failure(in.get());
  }
}

}  // namespace zl
