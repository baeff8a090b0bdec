/*
 * Turns a ZIP file into a list of entries, then streams one entry's data at a time. Opening works
 * from the end of the file: the end record locates the central directory, its headers become the
 * entries, and their layout is checked before the archive is returned. A reader must be read until
 * it returns 0, as only then is the CRC-32 compared. Readers borrow the archive's descriptor, so
 * the archive must outlive them. Stored offsets count from the archive's start, and `base` turns
 * them into file positions.
 */
#include "core/archive/zip_reader.h"

#include <bzlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "core/files/fs.h"
#include "core/text.h"

namespace zl {

namespace {

// Signatures as le32 reads them: 0x04034b50 is the bytes 50 4B 03 04 on disk, "PK" and two marker
// bytes.
constexpr std::uint32_t kLocalHeaderSig = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kZip64EndSig = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
// Sizes of the fixed part of each record; names, extra fields and comments of variable length come
// on top.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kInputBufferSize = std::size_t{64} * 1024;

constexpr std::uint16_t kFlagEncrypted = 1u << 0;
constexpr std::uint16_t kFlagUtf8 = 1u << 11;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kMethodBzip2 = 12;
constexpr std::uint16_t kMethodZstd = 93;
constexpr std::uint16_t kMethodAes = 99;

Failure invalid(const std::string& detail) { return fail("invalid Zip archive: " + detail); }
Failure unsupported(const std::string& detail) { return fail("unsupported Zip archive: " + detail); }

// Bytes are combined one by one, so the fields need no alignment and the host's byte order does
// not matter.
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
  // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const unsigned char* p) { return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32); }

// Fills `buf` from `offset`; the file ending first means the archive's offsets are wrong.
Result<void> read_at(int fd, void* buf, std::size_t size, std::uint64_t offset) {
  auto* out = static_cast<unsigned char*>(buf);
  while (size > 0) {
    // off_t is signed, so a larger offset would turn negative in the cast below.
    if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return invalid("Unexpected end of file");
    const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    // pread gives 0 only at the end of the file here, since `size` is above 0; without this the
    // loop would never end.
    if (n == 0) return invalid("Unexpected end of file");
    out += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

// Asks whether a + b would wrap, without computing the sum.
bool add_overflows(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b; }

// Code points for bytes 0x80 to 0xFF, indexed by the byte minus 0x80: byte 0x82 takes index 2,
// U+00E9. Lower bytes are copied unchanged by cp437_to_utf8.
const char32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The sizes and offset that the 32-bit fields mark as "in the ZIP64 extra field".
Result<void> apply_zip64_extra(std::string_view extra, ZipEntry& entry) {
  // The extra field is a run of blocks, each a 2-byte id, a 2-byte size and that many bytes of
  // data; id 0x0001 is the ZIP64 block.
  std::size_t pos = 0;
  while (pos + 4 <= extra.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(extra.data() + pos);
    const std::uint16_t id = le16(p);
    const std::size_t size = le16(p + 2);
    // A block claiming more than is left ends the scan without an error, and the 32-bit values
    // stand.
    if (pos + 4 + size > extra.size()) break;
    if (id == 0x0001) {
      const unsigned char* field = p + 4;
      std::size_t left = size;
      // The order of this list is the order in the block. A value is present only if its 32-bit
      // field is all ones, so `field` moves on only for those: with just compressed_size marked,
      // the first 8 bytes belong to it.
      for (std::uint64_t* value : {&entry.uncompressed_size, &entry.compressed_size, &entry.header_offset}) {
        if (*value != 0xFFFFFFFFu) continue;
        if (left < 8) return invalid("ZIP64 extra data field is too short");
        *value = le64(field);
        field += 8;
        left -= 8;
      }
      return {};
    }
    pos += 4 + size;
  }
  return {};
}

// Where the central directory is and how much it holds, from the classic end record or the ZIP64
// one that replaces its values. `cd_offset` is as stored, relative to the archive's start, while
// `cd_end` is a true file position; open_zip_archive gets `base` from the difference.
struct EndRecord {
  std::uint64_t entries = 0;
  std::uint64_t cd_size = 0;
  std::uint64_t cd_offset = 0;
  std::uint64_t cd_end = 0;  // where the central directory is followed by an end record
};

// Searches the file's tail backwards for the end record, then looks right in front of it for a
// ZIP64 locator. Without a locator the classic 16-bit and 32-bit values are returned; with one,
// the ZIP64 record must be found.
Result<EndRecord> read_end_record(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(os_error_text(errno));
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  if (file_size < kEndSize) return invalid("Could not find central directory end");
  // The record is followed by a comment of at most 65,535 bytes, so it starts within the last
  // 65,557 bytes of the file.
  const std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kEndSize + 0xFFFF));
  const std::uint64_t tail_start = file_size - tail_size;
  std::string tail(tail_size, '\0');
  ZL_TRY_VOID(read_at(fd, tail.data(), tail_size, tail_start));
  const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
  // One past the last place the record can start, because the loop steps back before it looks. A
  // 22-byte tail starts at 1 and tests only position 0.
  std::size_t at = tail_size - kEndSize + 1;
  do {
    --at;
    if (le32(t + at) == kEndSig) break;
  } while (at > 0);
  // The loop also ends after testing position 0 without a match, so the signature is tested again.
  if (le32(t + at) != kEndSig) return invalid("Could not find central directory end");
  const unsigned char* e = t + at;
  const std::uint64_t end_pos = tail_start + at;
  // The number of this disk and of the disk where the central directory starts; they differ only
  // in a split archive.
  if (le16(e + 4) != le16(e + 6)) return unsupported("Support for multi-disk files is not implemented");
  EndRecord rec{le16(e + 10), le32(e + 12), le32(e + 16), end_pos};

  // Too close to the start of the file for a locator, so this cannot be ZIP64; the check also
  // keeps the subtraction below from wrapping.
  if (end_pos < kZip64LocatorSize) return rec;
  unsigned char loc[kZip64LocatorSize];
  ZL_TRY_VOID(read_at(fd, loc, sizeof loc, end_pos - kZip64LocatorSize));
  if (le32(loc) != kZip64LocatorSig) return rec;
  // The locator's offset is relative to the archive's start, unknown yet when data precedes the
  // archive: the record usually sits right in front of the locator.
  const std::uint64_t locator_pos = end_pos - kZip64LocatorSize;
  unsigned char z[kZip64EndSize];
  bool found = false;
  // First the offset the locator gives, then the place directly in front of the locator. With
  // 1,000 bytes ahead of the archive the stored offset is 1,000 too low, and the second position
  // finds the record.
  for (const std::uint64_t pos : {le64(loc + 8), locator_pos >= kZip64EndSize ? locator_pos - kZip64EndSize : 0}) {
    // The whole record must fit before the locator. This also drops the 0 used as second position
    // when there is no room for one.
    if (pos > locator_pos || locator_pos - pos < kZip64EndSize) continue;
    ZL_TRY_VOID(read_at(fd, z, sizeof z, pos));
    if (le32(z) == kZip64EndSig) {
      // In a ZIP64 archive the central directory ends at this record, not at the classic one;
      // `base` would come out too high otherwise.
      rec.cd_end = pos;
      found = true;
      break;
    }
  }
  if (!found) return invalid("Could not find ZIP64 central directory end");
  if (le32(z + 16) != le32(z + 20)) return unsupported("Support for multi-disk files is not implemented");
  rec.entries = le64(z + 32);
  rec.cd_size = le64(z + 40);
  rec.cd_offset = le64(z + 48);
  return rec;
}

// Reads `count` headers lying back to back in `cd`, keeping their order in `out`. `pos` never
// passes the end of `cd`, so the subtractions from its size cannot wrap.
Result<void> parse_central_directory(std::string_view cd, std::uint64_t count, std::vector<ZipEntry>& out) {
  // The count is only a claim by the archive, so the reservation is capped by how many headers the
  // bytes could hold: 4,600 bytes hold at most 100.
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, cd.size() / kCentralHeaderSize)));
  std::size_t pos = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (cd.size() - pos < kCentralHeaderSize) return invalid("Invalid Central Directory header");
    const auto* h = reinterpret_cast<const unsigned char*>(cd.data() + pos);
    if (le32(h) != kCentralHeaderSig) return invalid("Invalid Central Directory header");
    const std::size_t name_len = le16(h + 28);
    const std::size_t extra_len = le16(h + 30);
    const std::size_t comment_len = le16(h + 32);
    // The three lengths are 16-bit, so their sum cannot overflow; it must fit in what is left
    // after the fixed header.
    if (cd.size() - pos - kCentralHeaderSize < name_len + extra_len + comment_len) {
      return invalid("Invalid Central Directory header");
    }
    ZipEntry entry;
    entry.flags = le16(h + 8);
    entry.method = le16(h + 10);
    entry.crc32 = le32(h + 16);
    // These three may hold 0xFFFFFFFF as a marker, which apply_zip64_extra looks for, so they must
    // be set before that call.
    entry.compressed_size = le32(h + 20);
    entry.uncompressed_size = le32(h + 24);
    entry.header_offset = le32(h + 42);
    const std::string_view raw_name = cd.substr(pos + kCentralHeaderSize, name_len);
    entry.name = (entry.flags & kFlagUtf8) ? utf8_lossy(raw_name) : cp437_to_utf8(raw_name);
    ZL_TRY_VOID(apply_zip64_extra(cd.substr(pos + kCentralHeaderSize + name_len, extra_len), entry));
    out.push_back(std::move(entry));
    pos += kCentralHeaderSize + name_len + extra_len + comment_len;
  }
  return {};
}

// Every entry's local header and data must lie apart from the others' and before the central
// directory: entries sharing compressed data are how the densest ZIP bombs multiply their output.
// The local header's own name and extra lengths are only known when the entry is opened, so this
// takes the shortest an entry can be and `open_zip_entry` checks the rest.
Result<void> check_entry_layout(std::vector<ZipEntry>& entries, std::uint64_t cd_offset) {
  // Pointers are sorted rather than the entries, which stay in central-directory order for
  // open_zip_entry's index. `entries` must not grow while they are in use.
  std::vector<ZipEntry*> by_offset;
  by_offset.reserve(entries.size());
  for (ZipEntry& e : entries) by_offset.push_back(&e);
  std::sort(by_offset.begin(), by_offset.end(),
            [](const ZipEntry* a, const ZipEntry* b) { return a->header_offset < b->header_offset; });
  for (std::size_t i = 0; i < by_offset.size(); ++i) {
    ZipEntry& e = *by_offset[i];
    const std::uint64_t next = i + 1 < by_offset.size() ? by_offset[i + 1]->header_offset : cd_offset;
    // Kept for open_zip_entry, which repeats the check with the real start of the data. The
    // minimum matters when the next header offset itself lies past the central directory.
    e.data_limit = std::min(next, cd_offset);
    // Both sums are tested for overflow before the comparison uses them. With headers at 0 and
    // 100, the first entry may hold at most 70 compressed bytes; two entries with the same offset
    // never fit.
    const bool fits = !add_overflows(e.header_offset, kLocalHeaderSize) &&
                      !add_overflows(e.header_offset + kLocalHeaderSize, e.compressed_size) &&
                      e.header_offset + kLocalHeaderSize + e.compressed_size <= e.data_limit;
    if (!fits) return invalid(e.data_limit == cd_offset ? "Entry data outside the archive" : "Overlapping entries");
  }
  return {};
}

}  // namespace

// Decompression state of one entry. It stays on the heap while its reader is moved, because zlib
// and bzip2 keep a pointer back to their stream struct and refuse one that has changed address.
// Bytes `in_pos` to `in_len` of `in` are read from the file but not yet decompressed.
struct ZipDecoder {
  std::uint16_t method = 0;
  bool started = false;  // the library's stream was initialised and must be ended
  bool ended = false;    // the compressed stream has ended
  z_stream z{};
  bz_stream bz{};
  ZSTD_DStream* zstd = nullptr;
  std::unique_ptr<unsigned char[]> in{new unsigned char[kInputBufferSize]};
  std::size_t in_pos = 0;
  std::size_t in_len = 0;
};

void ZipDecoderDelete::operator()(ZipDecoder* d) const {
  // `started` is set only after a successful start, so a stream that failed to initialise is not
  // ended. Zstandard leaves it false and is released through its pointer.
  if (d->started) {
    if (d->method == kMethodDeflate) inflateEnd(&d->z);
    if (d->method == kMethodBzip2) BZ2_bzDecompressEnd(&d->bz);
  }
  if (d->zstd != nullptr) ZSTD_freeDStream(d->zstd);
  delete d;
}

// The source is left with -1, so its destructor does not close the descriptor now owned here.
ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      base(other.base),
      cd_offset(other.cd_offset),
      entries(std::move(other.entries)) {}

// Swapping hands the old descriptor to `other`, whose destructor closes it, and makes
// self-assignment harmless.
ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
  std::swap(fd, other.fd);
  std::swap(base, other.base);
  std::swap(cd_offset, other.cd_offset);
  std::swap(entries, other.entries);
  return *this;
}

ZipArchive::~ZipArchive() {
  if (fd >= 0) ::close(fd);
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      append_utf8(out, kCp437High[b - 0x80]);
    }
  }
  return out;
}

// Each failure after the open returns through `archive`, whose destructor closes the descriptor.
Result<ZipArchive> open_zip_archive(const std::filesystem::path& path) {
  ZipArchive archive;
  archive.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (archive.fd < 0) return fail(os_error_text(errno));
  ZL_TRY(const EndRecord rec, read_end_record(archive.fd));
  // Beyond rejecting bad offsets, this keeps `base` from going below zero and bounds the
  // allocation below by the file's size, since the directory must fit before `cd_end`.
  if (add_overflows(rec.cd_offset, rec.cd_size) || rec.cd_offset + rec.cd_size > rec.cd_end) {
    return invalid("Invalid central directory size or offset");
  }
  // What remains once the directory and all it follows are taken off is data in front of the
  // archive: with cd_end 1,600, size 100 and offset 500, `base` is 1,000. It is 0 for a plain
  // archive.
  archive.base = rec.cd_end - rec.cd_size - rec.cd_offset;
  std::string cd(static_cast<std::size_t>(rec.cd_size), '\0');
  ZL_TRY_VOID(read_at(archive.fd, cd.data(), cd.size(), archive.base + rec.cd_offset));
  ZL_TRY_VOID(parse_central_directory(cd, rec.entries, archive.entries));
  archive.cd_offset = rec.cd_offset;
  // Needs the ZIP64 values already applied, and sets each entry's `data_limit`, which
  // open_zip_entry relies on.
  ZL_TRY_VOID(check_entry_layout(archive.entries, archive.cd_offset));
  return archive;
}

// Throws std::out_of_range for an index past the last entry, through `at`; other problems come
// back as failures.
Result<ZipEntryReader> open_zip_entry(const ZipArchive& archive, std::size_t index) {
  const ZipEntry& entry = archive.entries.at(index);
  if ((entry.flags & kFlagEncrypted) || entry.method == kMethodAes) {
    return unsupported("Password required to decrypt file");
  }
  if (add_overflows(archive.base, entry.header_offset)) return invalid("Invalid local file header");
  const std::uint64_t header_pos = archive.base + entry.header_offset;
  unsigned char h[kLocalHeaderSize];
  ZL_TRY_VOID(read_at(archive.fd, h, sizeof h, header_pos));
  if (le32(h) != kLocalHeaderSig) return invalid("Invalid local file header");
  // The name and extra lengths come from the local header, since they may differ from those in the
  // central directory. Sizes and CRC-32 are still taken from the central directory.
  const std::uint64_t data_pos = header_pos + kLocalHeaderSize + le16(h + 26) + le16(h + 28);
  if (data_pos < header_pos || add_overflows(data_pos, entry.compressed_size)) {
    return invalid("Invalid local file header");
  }
  // The full form of the check made on opening, now with the local name and extra field counted.
  // The right side cannot wrap: `data_limit` is at most `cd_offset`, and `base` plus that lies
  // within the file.
  if (data_pos + entry.compressed_size > archive.base + entry.data_limit) {
    return invalid(entry.data_limit == archive.cd_offset ? "Entry data outside the archive" : "Overlapping entries");
  }

  ZipEntryReader reader;
  reader.fd = archive.fd;
  reader.next = data_pos;
  reader.remaining = entry.compressed_size;
  reader.output_left = entry.uncompressed_size;
  reader.expected_crc = entry.crc32;
  // zlib's starting value for a running CRC-32, used for every method.
  reader.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  // No decoder is what tells read_zip_entry to copy the bytes straight from the file.
  if (entry.method == kMethodStored) return reader;
  if (entry.method != kMethodDeflate && entry.method != kMethodBzip2 && entry.method != kMethodZstd) {
    return unsupported("Compression method not supported");
  }

  reader.decoder.reset(new ZipDecoder);
  ZipDecoder& d = *reader.decoder;
  d.method = entry.method;
  bool ok = false;
  if (d.method == kMethodDeflate) {
    // Negative window bits select raw Deflate: ZIP entries carry no zlib header or trailer.
    ok = inflateInit2(&d.z, -MAX_WBITS) == Z_OK;
  } else if (d.method == kMethodBzip2) {
    ok = BZ2_bzDecompressInit(&d.bz, 0, 0) == BZ_OK;
  } else {
    d.zstd = ZSTD_createDStream();
    ok = d.zstd != nullptr && !ZSTD_isError(ZSTD_initDStream(d.zstd));
  }
  if (!ok) return fail("Could not start the decompressor");
  // Set only now that the start has succeeded, so ZipDecoderDelete ends just the streams that need
  // it.
  d.started = d.method != kMethodZstd;
  return reader;
}

namespace {

Failure too_long() { return invalid("Entry data longer than its declared size"); }

// Reached when the data has ended; a match sets `finished`, so further reads return 0 without
// touching the file.
Result<std::size_t> finish_entry(ZipEntryReader& r) {
  if (r.crc != r.expected_crc) return fail("Invalid checksum");
  r.finished = true;
  return std::size_t{0};
}

// One decompression step over the buffered input; sets `d.ended` at the stream's end.
Result<std::size_t> decode_step(ZipDecoder& d, bool input_done, unsigned char* out, std::size_t size) {
  // At most the 64 KiB of the input buffer, so it fits the 32-bit counters of zlib and bzip2.
  const std::size_t avail = d.in_len - d.in_pos;
  unsigned char* in = d.in.get() + d.in_pos;
  // The output counters are 32-bit as well; a larger request is merely served in part.
  const auto cap = static_cast<unsigned>(std::min<std::size_t>(size, UINT_MAX));
  std::size_t produced = 0;
  if (d.method == kMethodDeflate) {
    d.z.next_in = in;
    d.z.avail_in = static_cast<unsigned>(avail);
    d.z.next_out = out;
    d.z.avail_out = cap;
    const int rc = inflate(&d.z, Z_NO_FLUSH);
    // The library lowers avail_in by what it consumed, so the difference is how far the input
    // moved; output is worked out the same way.
    d.in_pos += avail - d.z.avail_in;
    produced = cap - d.z.avail_out;
    if (rc == Z_STREAM_END) {
      // Output may arrive in the same step as the end, so the caller hands it out first and
      // finishes on the next read.
      d.ended = true;
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      return invalid(std::string("Corrupt Deflate data") + (d.z.msg != nullptr ? std::string(": ") + d.z.msg : ""));
    }
  } else if (d.method == kMethodBzip2) {
    d.bz.next_in = reinterpret_cast<char*>(in);
    d.bz.avail_in = static_cast<unsigned>(avail);
    d.bz.next_out = reinterpret_cast<char*>(out);
    d.bz.avail_out = cap;
    const int rc = BZ2_bzDecompress(&d.bz);
    d.in_pos += avail - d.bz.avail_in;
    produced = cap - d.bz.avail_out;
    if (rc == BZ_STREAM_END) {
      d.ended = true;
    } else if (rc != BZ_OK) {
      return invalid("Corrupt BZIP2 data");
    }
  } else {
    ZSTD_inBuffer ib{in, avail, 0};
    ZSTD_outBuffer ob{out, size, 0};
    const std::size_t rc = ZSTD_decompressStream(d.zstd, &ob, &ib);
    if (ZSTD_isError(rc)) return invalid(std::string("Corrupt Zstandard data: ") + ZSTD_getErrorName(rc));
    d.in_pos += ib.pos;
    produced = ob.pos;
    // A frame ended; another may follow in the same entry.
    if (rc == 0 && input_done && d.in_pos == d.in_len) d.ended = true;
  }
  return produced;
}

}  // namespace

// Stored entries are read straight into `out`; others loop until a step yields data, the stream
// ends or something fails. Output is counted against the declared size and added to the CRC-32
// before it is returned.
Result<std::size_t> read_zip_entry(ZipEntryReader& r, unsigned char* out, std::size_t size) {
  if (r.finished || size == 0) return std::size_t{0};
  if (!r.decoder) {
    if (r.remaining == 0) return finish_entry(r);
    // Compressed bytes remain though the declared size has been reached.
    if (r.output_left == 0) return too_long();
    // Limited by the caller's buffer, the stored bytes left and the declared size left, so a
    // stored entry cannot exceed any of them.
    const auto want = static_cast<std::size_t>(std::min({std::uint64_t{size}, r.remaining, r.output_left}));
    ssize_t n;
    do {
      n = ::pread(r.fd, out, want, static_cast<off_t>(r.next));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return fail(os_error_text(errno));
    if (n == 0) return invalid("Unexpected end of file");
    r.next += static_cast<std::uint64_t>(n);
    r.remaining -= static_cast<std::uint64_t>(n);
    r.output_left -= static_cast<std::uint64_t>(n);
    r.crc = static_cast<std::uint32_t>(crc32(r.crc, out, static_cast<unsigned>(n)));
    return static_cast<std::size_t>(n);
  }

  ZipDecoder& d = *r.decoder;
  while (true) {
    // An entry without compressed bytes holds no data, whatever its method.
    if (d.ended || (r.remaining == 0 && d.in_len == 0)) return finish_entry(r);
    // Refilled only when the buffer is used up, so no unread input is overwritten.
    if (d.in_pos == d.in_len && r.remaining > 0) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kInputBufferSize, r.remaining));
      ZL_TRY_VOID(read_at(r.fd, d.in.get(), want, r.next));
      r.next += want;
      r.remaining -= want;
      d.in_pos = 0;
      d.in_len = want;
    }
    // Tells decode_step that nothing follows the buffered bytes; a Zstandard entry counts as ended
    // only then, as another frame could come.
    const bool input_done = r.remaining == 0;
    const std::size_t in_before = d.in_pos;
    // Room for one byte past the declared size: getting it proves the entry too long, and the
    // decompressor never writes more than that.
    const std::size_t room = r.output_left < size ? static_cast<std::size_t>(r.output_left) + 1 : size;
    ZL_TRY(const std::size_t produced, decode_step(d, input_done, out, room));
    // With 10 bytes left to yield and a larger buffer, `room` is 11, and an 11th byte lands here.
    if (produced > r.output_left) return too_long();
    r.output_left -= produced;
    if (produced > 0) {
      r.crc = static_cast<std::uint32_t>(crc32(r.crc, out, static_cast<unsigned>(produced)));
      return produced;
    }
    // A step that neither took input nor gave output would repeat forever. Taking input without
    // output is normal, as when a block header is read, and goes round again.
    if (!d.ended && d.in_pos == in_before) {
      return invalid(input_done && d.in_pos == d.in_len ? "Compressed data ends early" : "Corrupt compressed data");
    }
  }
}

}  // namespace zl
