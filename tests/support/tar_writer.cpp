/*
 * Builds tar archives in memory, through libarchive where it can and by hand where its writer
 * would refuse the entry. make_tar splits the items into runs of ordinary entries, which
 * write_entries turns into complete archives, and raw ones, which raw_item makes one at a time.
 * The pieces are joined in item order, with the end marker cut from all but the last, and
 * compressed once as a whole. Failures are thrown as std::runtime_error, so no caller gets half an
 * archive.
 */
#include "support/tar_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace zl::test {

namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kEndMarker = 2 * kBlock;  // the zero blocks that close an archive
constexpr std::size_t kSizeField = 124;
constexpr std::size_t kChecksumField = 148;

// libarchive's write callback: `out` is the std::string given to archive_write_open. Returning the
// full size tells libarchive that everything was taken.
la_ssize_t append(archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

// libarchive's codes fall as they get worse, so warnings pass and only failed or fatal results
// throw.
void check(archive* a, int rc, const char* what) {
  if (rc < ARCHIVE_WARN) throw std::runtime_error(std::string("tar writer: ") + what + ": " + archive_error_string(a));
}

unsigned type_bits(TarType type) {
  switch (type) {
    case TarType::Directory:
      return AE_IFDIR;
    case TarType::Symlink:
      return AE_IFLNK;
    case TarType::CharDevice:
      return AE_IFCHR;
    case TarType::BlockDevice:
      return AE_IFBLK;
    case TarType::Fifo:
      return AE_IFIFO;
    case TarType::File:
    case TarType::Hardlink:
    case TarType::DamagedBlock:
      break;
  }
  // Hard links and damaged blocks count as regular files here; the link itself is set separately
  // in write_entries.
  return AE_IFREG;
}

// Entries libarchive's writer will not make: written header by header instead.
bool is_raw(const TarItem& item) {
  return item.type == TarType::DamagedBlock || (item.type == TarType::Hardlink && !item.data.empty()) ||
         (!item.sparse.empty() && item.sparse_map == SparseMap::InHeader);
}

std::string write_entries(const std::vector<TarItem>& items, bool gzip) {
  // Declared before the writer so that it outlives it: freeing an archive that is still open, as
  // after an exception, can flush more bytes through append.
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
    if (item.type == TarType::CharDevice || item.type == TarType::BlockDevice) {
      archive_entry_set_rdevmajor(e.get(), item.rdev_major);
      archive_entry_set_rdevminor(e.get(), item.rdev_minor);
    }
    // Only files declare a size here. A hard link with data gets its size patched into the
    // finished header by raw_item.
    if (item.type == TarType::File) archive_entry_set_size(e.get(), static_cast<la_int64_t>(item.data.size()));
    for (const auto& [offset, length] : item.sparse) archive_entry_sparse_add_entry(e.get(), offset, length);
    check(a.get(), archive_write_header(a.get(), e.get()), "header");
    if (item.type == TarType::File && !item.data.empty()) {
      // The return value is a byte count or a negative code, so a failure is passed to check as
      // fatal to make it throw.
      if (archive_write_data(a.get(), item.data.data(), item.data.size()) < 0) check(a.get(), ARCHIVE_FATAL, "data");
    }
  }
  check(a.get(), archive_write_close(a.get()), "close");
  return out;
}

// The checksum of the header block at `at`, plus `off_by`.
void set_checksum(std::string& tar, std::size_t at, unsigned off_by) {
  // The checksum is defined over the block with its own field read as spaces, so the old value has
  // to go before summing.
  std::fill_n(tar.begin() + static_cast<std::ptrdiff_t>(at + kChecksumField), 8, ' ');
  unsigned sum = 0;
  // Bytes are summed as unsigned; where char is signed, a name byte above 0x7f would otherwise
  // lower the sum.
  for (std::size_t i = 0; i < kBlock; ++i) sum += static_cast<unsigned char>(tar[at + i]);
  char field[8];
  // The largest sum, 512 * 255, is 377000 in octal, so six digits and the NUL fill seven bytes,
  // and the eighth keeps its space.
  std::snprintf(field, sizeof field, "%06o", sum + off_by);
  std::copy_n(field, 7, tar.begin() + static_cast<std::ptrdiff_t>(at + kChecksumField));
}

// "<length> <key>=<value>\n", the length counting its own digits.
std::string pax_record(const std::string& key, const std::string& value) {
  const std::string body = " " + key + "=" + value + "\n";
  // For GNU.sparse.size=100 the body has 21 bytes: the count starts at 22, but two digits make 23,
  // where the loop stops.
  std::size_t length = body.size() + 1;
  while (std::to_string(length).size() + body.size() > length) ++length;
  return std::to_string(length) + body;
}

// A ustar header block of `type` for `size` bytes of data.
std::string ustar_header(const std::string& name, std::size_t size, char type) {
  std::string block(kBlock, '\0');
  // Fields are copied without a terminator; the zeroed block supplies it, as each field is shorter
  // than its slot.
  const auto put = [&](std::size_t at, const std::string& field) {
    std::copy(field.begin(), field.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
  };
  char number[16];
  put(0, name.substr(0, 99));
  put(100, "0000644");
  put(108, "0000000");
  put(116, "0000000");
  std::snprintf(number, sizeof number, "%011lo", static_cast<unsigned long>(size));
  put(kSizeField, number);
  put(136, "14524770400");  // 1700000000
  block[156] = type;
  put(257, "ustar");
  put(263, "00");
  // Comes last, since the sum covers all the fields above.
  set_checksum(block, 0, 0);
  return block;
}

std::string padded(std::string data) {
  // 700 bytes get 324 zeros to reach 1024; the outer remainder keeps data that already ends on a
  // block from gaining an empty one.
  data.append((kBlock - data.size() % kBlock) % kBlock, '\0');
  return data;
}

// A sparse file with its map in its pax header, followed by the bytes of its data regions alone.
std::string sparse_01_item(const TarItem& item) {
  std::string map;
  std::string stored;
  // Regions {0,4} and {8,2} of 10 bytes give the map "0,4,8,2" and 6 stored bytes. An offset
  // beyond the end of `data` makes substr throw.
  for (const auto& [offset, length] : item.sparse) {
    map += (map.empty() ? "" : ",") + std::to_string(offset) + "," + std::to_string(length);
    stored += item.data.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  }
  const std::string records = pax_record("GNU.sparse.size", std::to_string(item.data.size())) +
                              pax_record("GNU.sparse.numblocks", std::to_string(item.sparse.size())) +
                              pax_record("GNU.sparse.map", map);
  // The 'x' header describes the entry after it. That entry's size field counts the stored bytes
  // only; the full size is in the records.
  return ustar_header("PaxHeaders/" + item.name, records.size(), 'x') + padded(records) +
         ustar_header(item.name, stored.size(), '0') + padded(stored);
}

std::string raw_item(const TarItem& item) {
  if (item.type == TarType::File) return sparse_01_item(item);
  TarItem header = item;
  header.data.clear();
  if (item.type == TarType::DamagedBlock) header.type = TarType::File;
  std::string tar = write_entries({header}, false);
  // Works only on uncompressed output, where the two zero blocks are the last bytes because
  // write_entries turns off padding of the last block.
  tar.resize(tar.size() - kEndMarker);
  const std::size_t at = tar.size() - kBlock;  // the entry's own header, after any pax header
  if (item.type == TarType::DamagedBlock) {
    set_checksum(tar, at, 1);
    return tar;
  }
  char size[12];
  std::snprintf(size, sizeof size, "%011lo", static_cast<unsigned long>(item.data.size()));
  // Copies eleven octal digits and the NUL. The header was summed with size 0, so the checksum has
  // to be made again afterwards.
  std::copy_n(size, sizeof size, tar.begin() + static_cast<std::ptrdiff_t>(at + kSizeField));
  set_checksum(tar, at, 0);
  return tar + padded(item.data);
}

}  // namespace

std::string make_tar(const std::vector<TarItem>& items, bool gzip) {
  if (std::none_of(items.begin(), items.end(), is_raw)) return write_entries(items, gzip);
  std::string tar;
  std::vector<TarItem> run;
  for (const TarItem& item : items) {
    if (!is_raw(item)) {
      run.push_back(item);
      continue;
    }
    // An empty run, as when the first item is raw, yields the end marker alone and so shrinks to
    // nothing.
    tar += write_entries(run, false);
    tar.resize(tar.size() - kEndMarker);
    run.clear();
    tar += raw_item(item);
  }
  // Written even when the run is empty, because this piece supplies the archive's end marker.
  tar += write_entries(run, false);
  return gzip ? make_gzip(tar) : tar;
}

std::string make_gzip(const std::string& bytes) {
  std::string out;
  const std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
  // The raw format stores one entry's bytes with no header, so the output is just the gzip stream.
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
  // Built before the file is opened, so an archive that cannot be made leaves an existing file
  // untouched.
  const std::string bytes = make_tar(items, gzip);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace zl::test
