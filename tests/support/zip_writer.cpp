/*
 * Builds ZIP archives byte by byte, so that a test can make the headers disagree with the data.
 * Each added item is compressed, written at once as local header, data and optional descriptor,
 * and remembered in `central_` with the offset where it began. Finishing turns that list into the
 * central directory and appends the end records, so it comes last and once per archive. All
 * archive output goes through one function that also counts the bytes, and the recorded offsets
 * come from that count.
 */
#include "support/zip_writer.h"

#include <bzlib.h>
#include <zlib.h>
#include <zstd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace zl::test {

namespace {

// Keeps the low 16 bits and drops the rest. The wider writers are built on it, low half first, so
// le32 of 0x04034b50 gives the bytes 50 4b 03 04.
void le16(std::string& out, std::uint64_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void le32(std::string& out, std::uint64_t v) {
  le16(out, v & 0xFFFF);
  le16(out, (v >> 16) & 0xFFFF);
}
void le64(std::string& out, std::uint64_t v) {
  le32(out, v & 0xFFFFFFFFu);
  le32(out, v >> 32);
}

// Put in a 32-bit field to say that the real value is in a ZIP64 field.
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
// Hours start at bit 11: 12 << 11 is 0x6000. A fixed time keeps the clock out of the archive
// bytes.
constexpr std::uint16_t kDosTime = 0x6000;  // 12:00:00
// Years since 1980 start at bit 9 and months at bit 5: (44 << 9) | (1 << 5) | 1 is 0x5821.
constexpr std::uint16_t kDosDate = 0x5821;  // 2024-01-01

}  // namespace

std::string zip_compress(std::uint16_t method, std::string_view data) {
  if (method == 8) {
    z_stream z{};
    // Negative window bits give a raw deflate stream, without the zlib header and checksum, which
    // is what ZIP entries hold.
    if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // The buffer has the size deflateBound gave, so one call with Z_FINISH can complete the
    // stream. `total_out` is read before deflateEnd, and the stream is released before a failure
    // throws.
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
  }
  if (method == 12) {
    // Room for bzip2's worst case, 1% more plus 600 bytes: 1000 bytes of input get 1610. `size`
    // goes in as the capacity and comes back as the length used.
    std::string out(data.size() + data.size() / 100 + 600, '\0');
    auto size = static_cast<unsigned>(out.size());
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()), static_cast<unsigned>(data.size()),
                                 9, 0, 30) != BZ_OK) {
      throw std::runtime_error("bzip2");
    }
    out.resize(size);
    return out;
  }
  if (method == 93) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    const std::size_t size = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
    // The return value is either a length or an error code, so it has to be tested before it is
    // used to resize.
    if (ZSTD_isError(size)) throw std::runtime_error("zstd");
    out.resize(size);
    return out;
  }
  return std::string(data);
}

// `offset_` counts only what passes through here, not the stream's position. A prefix that
// write_zip sends straight to the stream is therefore left out, and the offsets stay relative to
// the archive's own start.
void ZipWriter::put(std::string_view bytes) {
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  offset_ += bytes.size();
}

std::string ZipWriter::central_record(const Central& c) {
  const std::uint16_t needed = c.zip64 ? 45 : 20;
  std::string central;
  le32(central, 0x02014b50);
  le16(central, (3 << 8) | 63);  // made on Unix: the external attributes hold a mode
  le16(central, needed);
  le16(central, c.flags);
  le16(central, c.method);
  le16(central, kDosTime);
  le16(central, kDosDate);
  le32(central, c.crc);
  le32(central, c.zip64 ? kMax32 : c.packed_size);
  le32(central, c.zip64 ? kMax32 : c.size);
  le16(central, c.name.size());
  // The extra field is 4 bytes of tag and length plus three 8-byte values, 28 in all; the length
  // written inside it is 24.
  le16(central, c.zip64 ? 28 : 0);
  le16(central, 0);  // comment
  le16(central, 0);  // disk
  le16(central, 0);  // internal attributes
  const bool is_dir = !c.name.empty() && c.name.back() == '/';
  // Mode 0100644 is 0x81A4 and becomes 0x81A40000. A name ending in `/` also gets the DOS
  // directory bit, 0x10.
  le32(central, (static_cast<std::uint64_t>(c.unix_mode) << 16) | (is_dir ? 0x10 : 0));
  le32(central, c.zip64 ? kMax32 : c.offset);
  central += c.name;
  if (c.zip64) {
    le16(central, 0x0001);
    le16(central, 24);
    le64(central, c.size);
    le64(central, c.packed_size);
    le64(central, c.offset);
  }
  return central;
}

void ZipWriter::add(const ZipItem& item) {
  const std::string packed = item.compress ? zip_compress(item.method, item.data) : item.data;
  // The checksum covers the uncompressed content, even when `data` is stored as already compressed
  // bytes.
  const auto crc = item.crc.value_or(static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(item.data.data()), static_cast<uInt>(item.data.size()))));
  const std::uint16_t flags =
      (item.encrypted ? 1 : 0) | (item.descriptor ? 1 << 3 : 0) | (item.utf8_name ? 1 << 11 : 0);
  const std::uint64_t size = item.size.value_or(item.data.size());
  const std::uint16_t needed = item.zip64 ? 45 : 20;
  // Stays set once one item asks for it, because the end records describe the whole archive.
  zip64_ = zip64_ || item.zip64;

  std::string local;
  le32(local, 0x04034b50);
  le16(local, needed);
  le16(local, flags);
  le16(local, item.method);
  le16(local, kDosTime);
  le16(local, kDosDate);
  // With a descriptor the local CRC-32 and sizes are zero and the real ones follow the data. The
  // central entry carries them in both cases.
  le32(local, item.descriptor ? 0 : crc);
  le32(local, item.descriptor ? 0 : item.zip64 ? kMax32 : packed.size());
  le32(local, item.descriptor ? 0 : item.zip64 ? kMax32 : size);
  le16(local, item.name.size());
  // Only the two sizes go into the local extra field: 4 + 16 bytes, with no offset.
  le16(local, item.zip64 ? 20 : 0);
  local += item.name;
  if (item.zip64) {
    le16(local, 0x0001);
    le16(local, 16);
    le64(local, item.descriptor ? 0 : size);
    le64(local, item.descriptor ? 0 : packed.size());
  }
  std::string descriptor;
  if (item.descriptor) {
    le32(descriptor, 0x08074b50);
    le32(descriptor, crc);
    if (item.zip64) {
      le64(descriptor, packed.size());
      le64(descriptor, size);
    } else {
      le32(descriptor, packed.size());
      le32(descriptor, size);
    }
  }

  // Must come before the writes below, while `offset_` is still the start of this item's local
  // header.
  central_.push_back({item.name, flags, item.method, crc, packed.size(), size, item.unix_mode, item.zip64, offset_});

  put(local);
  put(packed);
  put(descriptor);
}

// Writes nothing to the stream; the new entry keeps the packed size, CRC-32 and offset of the one
// it copies. Aliases take up an index too, and an index past the end throws std::out_of_range.
void ZipWriter::add_alias(std::size_t index, const std::string& name, std::uint64_t declared_size) {
  Central alias = central_.at(index);
  alias.name = name;
  alias.size = declared_size;
  central_.push_back(std::move(alias));
}

void ZipWriter::finish() {
  const std::uint64_t cd_offset = offset_;
  for (const Central& c : central_) put(central_record(c));
  const std::uint64_t cd_size = offset_ - cd_offset;
  const std::uint64_t count = central_.size();
  std::string end;
  if (zip64_) {
    const std::uint64_t end64_offset = offset_;
    le32(end, 0x06064b50);
    // Counts the bytes after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
    le64(end, 44);
    le16(end, (3 << 8) | 63);
    le16(end, 45);
    le32(end, 0);
    le32(end, 0);
    le64(end, count);
    le64(end, count);
    le64(end, cd_size);
    le64(end, cd_offset);
    le32(end, 0x07064b50);
    le32(end, 0);
    // The locator points back at the ZIP64 end record, so that offset was taken before anything
    // was appended to `end`.
    le64(end, end64_offset);
    le32(end, 1);
  }
  le32(end, 0x06054b50);
  le16(end, 0);
  le16(end, 0);
  le16(end, zip64_ ? 0xFFFF : count);
  le16(end, zip64_ ? 0xFFFF : count);
  le32(end, zip64_ ? kMax32 : cd_size);
  le32(end, zip64_ ? kMax32 : cd_offset);
  le16(end, 0);
  put(end);
  out_.flush();
}

std::string make_zip(const std::vector<ZipItem>& items) {
  std::ostringstream out;
  ZipWriter writer(out);
  for (const ZipItem& item : items) writer.add(item);
  writer.finish();
  return out.str();
}

void write_zip(const std::filesystem::path& path, const std::vector<ZipItem>& items, std::string_view prefix) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
  ZipWriter writer(out);
  for (const ZipItem& item : items) writer.add(item);
  writer.finish();
  // Stream errors stick, so one check after the flush in finish covers every earlier write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace zl::test
