#pragma once
// A streaming ZIP reader: the central directory (ZIP64 records included) is read up front; each
// entry's data is then decompressed (stored, Deflate, BZIP2, Zstandard) through fixed buffers and
// its CRC-32 checked when the data ends. An archive whose entries overlap or reach past the
// central directory is refused, and an entry yields no more than its declared uncompressed size,
// so what an archive writes is bounded by what its central directory declares. Failure texts:
// "invalid Zip archive: <detail>", "unsupported Zip archive: <detail>", "Invalid checksum", or an
// I/O error's text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zl {

struct ZipEntry {
  std::string name;  // UTF-8: as stored when the language-encoding flag is set, else decoded from CP437
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t header_offset = 0;  // of the local header, relative to the archive's start
  std::uint64_t data_limit = 0;     // its data ends by here: the next local header or the central directory
};

// An open archive; owns its file descriptor.
struct ZipArchive {
  ZipArchive() = default;
  ZipArchive(ZipArchive&& other) noexcept;
  ZipArchive& operator=(ZipArchive&& other) noexcept;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive();

  int fd = -1;
  std::uint64_t base = 0;       // bytes in front of the archive (self-extracting stubs)
  std::uint64_t cd_offset = 0;  // of the central directory, relative to the archive's start
  std::vector<ZipEntry> entries;
};

struct ZipDecoder;
struct ZipDecoderDelete {
  void operator()(ZipDecoder* decoder) const;
};

// The decompressed data of one entry, read in pieces.
struct ZipEntryReader {
  int fd = -1;
  std::uint64_t next = 0;         // file offset of the next compressed byte
  std::uint64_t remaining = 0;    // compressed bytes not read yet
  std::uint64_t output_left = 0;  // decompressed bytes the entry may still yield (its declared size)
  std::uint32_t expected_crc = 0;
  std::uint32_t crc = 0;
  bool finished = false;
  std::unique_ptr<ZipDecoder, ZipDecoderDelete> decoder;  // none for stored entries
};

Result<ZipArchive> open_zip_archive(const std::filesystem::path& path);

// Checks encryption, the local header and the method; no data is read yet.
Result<ZipEntryReader> open_zip_entry(const ZipArchive& archive, std::size_t index);

// Up to `size` bytes of decompressed data; 0 at the end, once the CRC-32 has matched.
Result<std::size_t> read_zip_entry(ZipEntryReader& reader, unsigned char* out, std::size_t size);

// Code page 437 bytes as UTF-8.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace zl
