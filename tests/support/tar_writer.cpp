#include "support/tar_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace zl::test {

namespace {

la_ssize_t append(archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

void check(archive* a, int rc, const char* what) {
  if (rc < ARCHIVE_WARN) throw std::runtime_error(std::string("tar writer: ") + what + ": " + archive_error_string(a));
}

unsigned type_bits(TarType type) {
  switch (type) {
    case TarType::Directory:
      return AE_IFDIR;
    case TarType::Symlink:
      return AE_IFLNK;
    case TarType::File:
    case TarType::Hardlink:
      break;
  }
  return AE_IFREG;
}

}  // namespace

std::string make_tar(const std::vector<TarItem>& items, bool gzip) {
  std::string out;
  const std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
  check(a.get(), archive_write_set_format_pax_restricted(a.get()), "format");
  if (gzip) check(a.get(), archive_write_add_filter_gzip(a.get()), "gzip");
  // No zeros after the compressed stream, like the archives of other tools.
  check(a.get(), archive_write_set_bytes_in_last_block(a.get(), 1), "block");
  check(a.get(), archive_write_open(a.get(), &out, nullptr, append, nullptr), "open");
  for (const TarItem& item : items) {
    const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(), archive_entry_free);
    archive_entry_copy_pathname(e.get(), item.name.c_str());
    archive_entry_set_mode(e.get(), type_bits(item.type) | item.mode);
    archive_entry_set_mtime(e.get(), 1700000000, 0);
    if (item.type == TarType::Symlink) archive_entry_copy_symlink(e.get(), item.link.c_str());
    if (item.type == TarType::Hardlink) archive_entry_copy_hardlink(e.get(), item.link.c_str());
    if (item.type == TarType::File) archive_entry_set_size(e.get(), static_cast<la_int64_t>(item.data.size()));
    check(a.get(), archive_write_header(a.get(), e.get()), "header");
    if (item.type == TarType::File && !item.data.empty()) {
      if (archive_write_data(a.get(), item.data.data(), item.data.size()) < 0) check(a.get(), ARCHIVE_FATAL, "data");
    }
  }
  check(a.get(), archive_write_close(a.get()), "close");
  return out;
}

std::string make_gzip(const std::string& bytes) {
  std::string out;
  const std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
  check(a.get(), archive_write_set_format_raw(a.get()), "format");
  check(a.get(), archive_write_add_filter_gzip(a.get()), "gzip");
  check(a.get(), archive_write_set_bytes_in_last_block(a.get(), 1), "block");
  check(a.get(), archive_write_open(a.get(), &out, nullptr, append, nullptr), "open");
  const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(), archive_entry_free);
  archive_entry_set_filetype(e.get(), AE_IFREG);
  check(a.get(), archive_write_header(a.get(), e.get()), "header");
  if (!bytes.empty() && archive_write_data(a.get(), bytes.data(), bytes.size()) < 0) {
    check(a.get(), ARCHIVE_FATAL, "data");
  }
  check(a.get(), archive_write_close(a.get()), "close");
  return out;
}

void write_tar(const std::filesystem::path& path, const std::vector<TarItem>& items, bool gzip) {
  const std::string bytes = make_tar(items, gzip);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace zl::test
