#pragma once
// Writes ZIP archives for tests and benchmarks, including deliberately odd ones: unknown methods,
// an encryption flag without encryption, wrong CRC-32 values, ZIP64 fields where none are needed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zl::test {

struct ZipItem {
  std::string name{};                   // bytes as stored
  std::string data{};                   // uncompressed content; a symbolic link's target for a link entry
  std::uint16_t method = 0;             // 0, 8, 12 and 93 are compressed; other numbers store `data` as is
  bool compress = true;                 // false: `data` is written as the entry's compressed bytes unchanged
  bool utf8_name = false;               // general-purpose flag bit 11
  bool encrypted = false;               // general-purpose flag bit 0 (the data stays plain)
  std::optional<std::uint32_t> crc{};   // stored instead of the real CRC-32
  std::optional<std::uint64_t> size{};  // declared uncompressed size, stored instead of the real one
  bool descriptor = false;              // flag bit 3: CRC-32 and sizes in a descriptor after the data only
  std::uint32_t unix_mode = 0100644;    // upper half of the external attributes
  bool zip64 = false;                   // sizes and offset in ZIP64 extra fields; the archive gets ZIP64 end records
};

// Compressed bytes of `data` for one of the four methods (anything else: unchanged).
std::string zip_compress(std::uint16_t method, std::string_view data);

class ZipWriter {
 public:
  explicit ZipWriter(std::ostream& out) : out_(out) {}
  void add(const ZipItem& item);
  // A copy of the `index`-th central directory entry under another name and with another declared
  // size, sharing its local header and data (as some ZIP bombs do).
  void add_alias(std::size_t index, const std::string& name, std::uint64_t declared_size);
  // Writes the central directory and the end records.
  void finish();

 private:
  void put(std::string_view bytes);

  std::ostream& out_;
  std::uint64_t offset_ = 0;
  // What a central directory entry says of an item.
  struct Central {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t packed_size = 0;
    std::uint64_t size = 0;
    std::uint32_t unix_mode = 0;
    bool zip64 = false;
    std::uint64_t offset = 0;
  };
  static std::string central_record(const Central& c);

  bool zip64_ = false;
  std::vector<Central> central_;  // in order, aliases included
};

std::string make_zip(const std::vector<ZipItem>& items);
void write_zip(const std::filesystem::path& path, const std::vector<ZipItem>& items, std::string_view prefix = {});

}  // namespace zl::test
