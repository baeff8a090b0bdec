#pragma once
// Writes tar archives, gzip-compressed or not, for tests and benchmarks (libarchive's writer), with
// whatever names, modes and links a test needs: absolute names, "..", links that point outside,
// device and FIFO entries, hard links that carry data, sparse files in either map format, and
// headers whose checksum is wrong.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zl::test {

// How a sparse file's map of data regions is stored: ahead of its data (pax sparse format 1.0, as
// libarchive writes it) or in its pax header (the older format 0.1, "GNU.sparse.map").
enum class SparseMap { InData, InHeader };

// DamagedBlock is one 512-byte file header (of `name`, no data) whose checksum does not match.
enum class TarType { File, Directory, Symlink, Hardlink, CharDevice, BlockDevice, Fifo, DamagedBlock };

struct TarItem {
  std::string name{};  // as stored
  std::string data{};  // a file's content; for a hard link, data its header declares and carries
  TarType type = TarType::File;
  unsigned mode = 0644;     // permission bits, set-id and sticky bits included
  std::string link{};       // a symbolic link's target, or the name a hard link refers to
  unsigned rdev_major = 0;  // a device's numbers
  unsigned rdev_minor = 0;
  // A sparse file's data regions, as offset and length into `data`; the rest of `data` is stored as
  // holes. Empty: every byte is stored.
  std::vector<std::pair<std::int64_t, std::int64_t>> sparse{};
  SparseMap sparse_map = SparseMap::InData;
};

std::string make_tar(const std::vector<TarItem>& items, bool gzip = true);
void write_tar(const std::filesystem::path& path, const std::vector<TarItem>& items, bool gzip = true);

// `bytes` gzip-compressed, with no tar around them.
std::string make_gzip(const std::string& bytes);

}  // namespace zl::test
