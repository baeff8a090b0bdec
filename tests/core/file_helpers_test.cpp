/*
 * Checks hashing a file, unpacking a ZIP archive and copying a directory tree against real files
 * on disk. The cases work in fresh temporary directories, so that leftovers of one cannot satisfy
 * another. The archive cases build an archive with the zip writer, unpack it into a folder that
 * does not exist beforehand, and then compare the result, the list of paths and the contents. As
 * the folder is not prepared, its absence afterwards proves that nothing was written. Error texts
 * are compared word for word and are thus part of what callers may rely on.
 */
#include "core/files/file_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/archive/unzip.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace fs = std::filesystem;
using zl::test::ZipItem;

namespace {

// A fresh directory, removed with its contents afterwards.
class TempDir {
 public:
  TempDir() : path_(zl::test::make_temp_dir()) {}
  ~TempDir() {
    // The error_code overload keeps remove_all from throwing, since an exception leaving a
    // destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // A copy would name the same directory, and the first of the two to be destroyed would delete it
  // under the other.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_text(const fs::path& path, const std::string& text, mode_t mode = 0644) {
  // The stream is a temporary that is flushed and closed at the end of this statement, before the
  // mode is changed. The parent folder has to exist: otherwise nothing is written and
  // fs::permissions throws.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  // Setting the mode explicitly makes it exact, whatever the umask of the process.
  fs::permissions(path, static_cast<fs::perms>(mode));
}

// A missing file reads as "", just like an empty one, so a test that expects empty content has to
// check separately that the file exists.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

mode_t current_umask() {
  // umask can only be read by setting it, hence the change to 0 and back. It belongs to the whole
  // process: a file created by another thread in between would get no mask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Every path under `root`, relative, directories marked with a trailing slash.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> out;
  // A missing root gives the same empty set as an empty folder.
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // is_directory follows links, so the second test is what keeps a link to a folder from getting
    // a slash. A trailing slash in the result therefore means a real folder.
    out.insert(fs::relative(e.path(), root).string() + (e.is_directory() && !e.is_symlink() ? "/" : ""));
  }
  return out;
}

// Partly compressible: runs of text between pseudo-random bytes, larger than the I/O buffers.
std::string sample_data(std::size_t size) {
  std::string out;
  out.reserve(size);
  std::uint32_t x = 12345;
  while (out.size() < size) {
    for (int i = 0; i < 300 && out.size() < size; ++i) {
      // The 32-bit value wraps around, and the fixed seed gives the same bytes on every run. The
      // top byte is used because the low bits of such a generator repeat after short periods.
      x = x * 1103515245 + 12345;
      out.push_back(static_cast<char>(x >> 24));
    }
    // A round is 300 pseudo-random bytes and 20 times 22 bytes of text, 740 in all. The size is
    // only checked between pieces, so the last one may run up to 21 bytes over, which resize cuts
    // off.
    for (int i = 0; i < 20 && out.size() < size; ++i) out += "line of repeated text ";
  }
  out.resize(size);
  return out;
}

}  // namespace

TEST(Sha256File, DigestsOfKnownInputs) {
  TempDir tmp;
  // An empty file is valid input with a digest of its own. The million bytes make a file far
  // longer than a single hash block.
  const struct {
    std::string content;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"The quick brown fox jumps over the lazy dog",
       "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    write_text(tmp.path() / "f", c.content);
    const auto digest = zl::sha256_file(tmp.path() / "f");
    ASSERT_TRUE(digest.ok()) << digest.error();
    EXPECT_EQ(*digest, c.digest) << c.content.size();
  }
}

TEST(Sha256File, FailuresGiveTheIoText) {
  TempDir tmp;
  const auto missing = zl::sha256_file(tmp.path() / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // On Linux a directory can be opened for reading and it is read() that gives error 21, so a
  // failed read must not pass for the end of the file.
  const auto dir = zl::sha256_file(tmp.path());
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error(), "Is a directory (os error 21)");
}

TEST(UnzipToDir, EachMethodAndLayout) {
  const std::string big = sample_data(std::size_t{700} * 1024);
  // The methods are 0 stored, 8 Deflate, 12 bzip2 and 93 Zstandard. With a prefix the file does
  // not start with a ZIP signature, so a reader that looks for one at the first byte would refuse
  // it.
  const struct {
    std::uint16_t method;
    bool zip64;
    std::string prefix;  // bytes in front of the archive, as in self-extracting files
  } cases[] = {
      {0, false, ""},
      {8, false, ""},
      {12, false, ""},
      {93, false, ""},
      {0, true, ""},
      {8, true, ""},
      {8, false, std::string(100, 'x')},
      {93, true, std::string(77, 'y')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("method " + std::to_string(c.method) + (c.zip64 ? " zip64" : "") + " prefix " +
                 std::to_string(c.prefix.size()));
    TempDir tmp;
    std::vector<ZipItem> items = {
        {.name = "hello.txt", .data = "hello\n", .method = c.method, .zip64 = c.zip64},
        {.name = "empty.txt", .data = "", .method = c.method, .zip64 = c.zip64},
        {.name = "big.bin", .data = big, .method = c.method, .zip64 = c.zip64},
    };
    zl::test::write_zip(tmp.path() / "a.zip", items, c.prefix);
    const auto result = zl::unzip_to_dir(tmp.path() / "a.zip", tmp.path() / "out");
    ASSERT_TRUE(result.ok()) << result.error();
    // This also proves that empty.txt was created, which the comparison with "" below cannot,
    // because read_text gives "" for a missing file.
    EXPECT_EQ(tree(tmp.path() / "out"), (std::set<std::string>{"hello.txt", "empty.txt", "big.bin"}));
    EXPECT_EQ(read_text(tmp.path() / "out/hello.txt"), "hello\n");
    EXPECT_EQ(read_text(tmp.path() / "out/empty.txt"), "");
    // EXPECT_TRUE on the comparison keeps a failure from printing both 700 KiB strings.
    EXPECT_TRUE(read_text(tmp.path() / "out/big.bin") == big);
  }
}

TEST(UnzipToDir, UnsafeNamesAreSkippedAndOthersExtracted) {
  TempDir tmp;
  // Neither level exists yet, so the parents have to be created. The extra level also keeps
  // "../evil.txt" inside tmp, where the listing would show it.
  const fs::path dest = tmp.path() / "out" / "dest";
  const std::string absolute = (tmp.path() / "abs.txt").string();
  // What counts is whether the path climbs above the destination at any point: "a/../../b" does
  // and is skipped, "a/../b" does not and becomes "b". The name with a NUL needs its length of 8,
  // or the literal would stop after "nul". A trailing backslash marks a folder, like a slash, but
  // stays part of its name.
  const std::vector<ZipItem> items = {
      {.name = "../evil.txt", .data = "evil"},
      {.name = absolute, .data = "evil"},
      {.name = "a/../../b", .data = "evil"},
      {.name = std::string("nul\0name", 8), .data = "evil"},
      {.name = "ok.txt", .data = "ok"},
      {.name = "a/../b", .data = "b"},
      {.name = "dir/sub/file.txt", .data = "deep", .method = 8},
      {.name = "./dot/./x.txt", .data = "x"},
      {.name = "d1/"},
      {.name = "d2\\"},
  };
  zl::test::write_zip(tmp.path() / "a.zip", items);
  const auto result = zl::unzip_to_dir(tmp.path() / "a.zip", dest);
  ASSERT_TRUE(result.ok()) << result.error();
  // The listing starts at tmp and not at dest, so a file that landed outside the destination would
  // appear as an extra path. The folder "a" is there because it is made on the way to "a/../b".
  EXPECT_EQ(tree(tmp.path()),
            (std::set<std::string>{"a.zip", "out/", "out/dest/", "out/dest/ok.txt", "out/dest/a/", "out/dest/b",
                                   "out/dest/dir/", "out/dest/dir/sub/", "out/dest/dir/sub/file.txt", "out/dest/dot/",
                                   "out/dest/dot/x.txt", "out/dest/d1/", "out/dest/d2\\/"}));
  EXPECT_EQ(read_text(dest / "b"), "b");
  EXPECT_EQ(read_text(dest / "dir/sub/file.txt"), "deep");
}

TEST(UnzipToDir, StoredModesAndLinksAreNotApplied) {
  TempDir tmp;
  // The leading digits of these modes hold the file type: 0100 is a regular file and 0120 a
  // symbolic link, whose data is the path it points to.
  const std::vector<ZipItem> items = {
      {.name = "run.sh", .data = "#!/bin/sh\n", .unix_mode = 0100755},
      {.name = "secret", .data = "s", .unix_mode = 0100600},
      {.name = "link", .data = "../../etc/passwd", .unix_mode = 0120777},
  };
  zl::test::write_zip(tmp.path() / "a.zip", items);
  const auto result = zl::unzip_to_dir(tmp.path() / "a.zip", tmp.path() / "out");
  ASSERT_TRUE(result.ok()) << result.error();
  // This is what an ordinary new file gets: with a umask of 022 it is 0644. It is worked out at
  // run time so that the test does not depend on the user's setting.
  const mode_t expected = 0666 & ~current_umask();
  for (const char* name : {"run.sh", "secret", "link"})
    EXPECT_EQ(zl::test::file_mode(tmp.path() / "out" / name), expected) << name;
  EXPECT_FALSE(fs::is_symlink(tmp.path() / "out/link"));
  // The target path has become the content of a regular file.
  EXPECT_EQ(read_text(tmp.path() / "out/link"), "../../etc/passwd");
}

TEST(UnzipToDir, NamesDecodedFromCp437UnlessFlaggedUtf8) {
  TempDir tmp;
  // Without the flag each byte is one CP437 character: 82 is é, E1 is ß and FB is √, which are
  // written to disk as UTF-8. With the flag the bytes are kept as they are.
  const std::vector<ZipItem> items = {
      {.name = "caf\x82 \xe1\xfb.txt", .data = "cp437"},
      {.name = "ni\xc3\xb1o.txt", .data = "utf8", .utf8_name = true},
  };
  zl::test::write_zip(tmp.path() / "a.zip", items);
  const auto result = zl::unzip_to_dir(tmp.path() / "a.zip", tmp.path() / "out");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(tree(tmp.path() / "out"),
            (std::set<std::string>{"caf\xc3\xa9 \xc3\x9f\xe2\x88\x9a.txt", "ni\xc3\xb1o.txt"}));
}

TEST(UnzipToDir, SecondRunOverwrites) {
  TempDir tmp;
  zl::test::write_zip(tmp.path() / "a.zip", {{.name = "x/f.txt", .data = "first", .method = 8}});
  ASSERT_TRUE(zl::unzip_to_dir(tmp.path() / "a.zip", tmp.path() / "out").ok());
  // The 32 characters are more than the 5 of "first", so a file opened without truncation would
  // keep a tail of this text.
  write_text(tmp.path() / "out/x/f.txt", "a longer text written in between");
  const auto again = zl::unzip_to_dir(tmp.path() / "a.zip", tmp.path() / "out");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(read_text(tmp.path() / "out/x/f.txt"), "first");
}

TEST(UnzipToDir, FailuresKeepEarlierEntries) {
  // This is the bare compressed stream. Items with compress = false store such bytes unchanged,
  // which is how the cases below get damaged data under a valid method number.
  const std::string deflated = zl::test::zip_compress(8, sample_data(50000));
  const ZipItem first{.name = "first.txt", .data = "1"};
  const ZipItem last{.name = "last.txt", .data = "3"};
  // The password check comes before the name check, so an encrypted entry stops the run even when
  // its name would be skipped. In the corrupt stream the low bits of 0xFF announce a last block of
  // type 3, which Deflate does not have. The truncated streams have to be reported as ending
  // early, not accepted as short files.
  const struct {
    const char* label;
    ZipItem middle;
    const char* text;
  } cases[] = {
      {"bad crc", {.name = "mid.txt", .data = "2", .method = 8, .crc = 0x12345678}, "Invalid checksum"},
      {"unknown method",
       {.name = "mid.txt", .data = "2", .method = 14},
       "unsupported Zip archive: Compression method not supported"},
      {"encrypted",
       {.name = "mid.txt", .data = "2", .method = 8, .encrypted = true},
       "unsupported Zip archive: Password required to decrypt file"},
      {"aes",
       {.name = "mid.txt", .data = "2", .method = 99},
       "unsupported Zip archive: Password required to decrypt file"},
      {"encrypted unsafe name",
       {.name = "../mid.txt", .data = "2", .encrypted = true},
       "unsupported Zip archive: Password required to decrypt file"},
      {"parent is a file", {.name = "first.txt/mid.txt", .data = "2"}, "Not a directory (os error 20)"},
      {"corrupt deflate",
       {.name = "mid.txt", .data = "\xff\xff\xff\xff", .method = 8, .compress = false},
       "invalid Zip archive: Corrupt Deflate data: invalid block type"},
      {"truncated deflate",
       // Declaring the size the whole stream would have had.
       {.name = "mid.txt",
        .data = deflated.substr(0, deflated.size() / 2),
        .method = 8,
        .compress = false,
        .size = 50000},
       "invalid Zip archive: Compressed data ends early"},
      {"truncated zstd",
       {.name = "mid.txt", .data = zl::test::zip_compress(93, "zstd").substr(0, 6), .method = 93, .compress = false},
       "invalid Zip archive: Compressed data ends early"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir tmp;
    zl::test::write_zip(tmp.path() / "a.zip", {first, c.middle, last});
    const auto result = zl::unzip_to_dir(tmp.path() / "a.zip", tmp.path() / "out");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.text);
    // Entries are handled in archive order and the run stops at the first failure: what was
    // already written stays, and what follows is never started.
    EXPECT_EQ(read_text(tmp.path() / "out/first.txt"), "1");
    EXPECT_FALSE(fs::exists(tmp.path() / "out/last.txt"));
  }
}

TEST(UnzipToDir, DataDescriptorsAfterTheData) {
  const std::string big = sample_data(std::size_t{300} * 1024);
  for (const std::uint16_t method : {0, 8, 12, 93}) {
    // A descriptor puts the checksum and sizes after the data, and ZIP64 widens those sizes from 4
    // to 8 bytes. The second entry shows that the bytes between the two are not taken for data or
    // for the next header.
    for (const bool zip64 : {false, true}) {
      SCOPED_TRACE("method " + std::to_string(method) + (zip64 ? " zip64" : ""));
      TempDir tmp;
      zl::test::write_zip(tmp.path() / "a.zip",
                          {{.name = "a.bin", .data = big, .method = method, .descriptor = true, .zip64 = zip64},
                           {.name = "b.txt", .data = "b", .method = method, .descriptor = true, .zip64 = zip64}});
      const auto result = zl::unzip_to_dir(tmp.path() / "a.zip", tmp.path() / "out");
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_TRUE(read_text(tmp.path() / "out/a.bin") == big);
      EXPECT_EQ(read_text(tmp.path() / "out/b.txt"), "b");
    }
  }
}

// Each entry yields at most its declared size, whatever its compressed data holds.
TEST(UnzipToDir, EntryLongerThanDeclaredStopsThere) {
  // Each method has to stop at the declared 100 bytes although 4 MiB are there. The stored case
  // matters too, since no decompressor is involved that could notice the end.
  const std::string zeros(std::size_t{4} << 20, '\0');
  for (const std::uint16_t method : {0, 8, 12, 93}) {
    SCOPED_TRACE("method " + std::to_string(method));
    TempDir tmp;
    zl::test::write_zip(tmp.path() / "a.zip", {{.name = "first.txt", .data = "1"},
                                               {.name = "bomb.bin", .data = zeros, .method = method, .size = 100},
                                               {.name = "last.txt", .data = "3"}});
    const auto result = zl::unzip_to_dir(tmp.path() / "a.zip", tmp.path() / "out");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "invalid Zip archive: Entry data longer than its declared size");
    EXPECT_EQ(read_text(tmp.path() / "out/first.txt"), "1");
    // A partial file may remain, but never more than was declared. file_size throws for a missing
    // file, so the entry must at least have been created.
    EXPECT_LE(fs::file_size(tmp.path() / "out/bomb.bin"), 100U);
    EXPECT_FALSE(fs::exists(tmp.path() / "out/last.txt"));
  }
}

// What one extraction makes is bounded, over all its entries, whatever each declares: what would
// take it past the limit (scaled down here) is refused before it is made or written. Every entry,
// and every folder made for one, counts a block, and a file's data counts in whole blocks.
TEST(UnzipToDir, WhatPassesTheLimitIsRefusedBeforeItIsMade) {
  constexpr std::size_t kLimit = std::size_t{64} * 1024;
  constexpr std::size_t kEntry = zl::kUnpackedBlockBytes;
  // The number of one-block entries that fill the limit exactly; with blocks of 4096 bytes it
  // would be 16.
  constexpr std::size_t kEntriesInLimit = kLimit / kEntry;
  const std::string half(kLimit / 2, 'h');
  // Entries named "e00" onwards, folders when `folder`.
  const auto numbered = [](std::size_t count, bool folder) {
    std::vector<ZipItem> items;
    for (std::size_t i = 0; i < count; ++i) {
      // The zero in front of one-digit numbers keeps the names equally long up to 99 entries.
      items.push_back({.name = (i < 10 ? "e0" : "e") + std::to_string(i) + (folder ? "/" : "")});
    }
    return items;
  };
  std::string deep_folders;
  // One folder per block of the limit, nested in each other. They use it up by themselves, so the
  // file inside them is one block too many.
  for (std::size_t i = 0; i < kEntriesInLimit; ++i) deep_folders += "f/";
  // Files of a block and a byte: their data is within the limit, the blocks they take are not.
  std::vector<ZipItem> block_and_a_byte;
  // Each of these files takes two blocks. With blocks of 4096 bytes there would be 61440 / 4097 =
  // 14 files: 57358 bytes of data, but 28 blocks or 114688 bytes on disk.
  for (std::size_t i = 0; i < (kLimit - kEntry) / (kEntry + 1); ++i) {
    block_and_a_byte.push_back({.name = "b" + std::to_string(i), .data = std::string(kEntry + 1, 'b'), .method = 8});
  }
  // "after.txt", an empty file, follows every case's entries.
  const struct {
    const char* label;
    std::vector<ZipItem> items;
    bool refused;
  } cases[] = {
      {"a bomb of zeros", {{.name = "bomb.bin", .data = std::string(kLimit * 64, '\0'), .method = 8}}, true},
      {"a bomb of zeros in a ZIP64 archive, Zstandard",
       {{.name = "bomb.bin", .data = std::string(kLimit * 64, '\0'), .method = 93, .zip64 = true}},
       true},
      {"one byte past the limit", {{.name = "big.bin", .data = std::string(kLimit + 1, 'b'), .method = 12}}, true},
      {"exactly the limit over several entries, each small one counting an entry's bytes",
       {{.name = "d/"},
        {.name = "d/a", .data = half, .method = 8},
        {.name = "d/b", .data = std::string(kLimit - half.size() - 3 * kEntry, 'b')},
        {.name = "d/c", .data = "c", .method = 93}},
       false},
      {"one byte past over several entries",
       {{.name = "a", .data = half, .method = 8},
        {.name = "b", .data = std::string(half.size() - kEntry, 'b')},
        {.name = "c", .data = std::string(kEntry + 1, 'c')}},
       true},
      {"empty folders, the limit's worth, then one more entry", numbered(kEntriesInLimit, true), true},
      {"empty files, the limit's worth, then one more entry", numbered(kEntriesInLimit, false), true},
      {"empty files, with the one more entry exactly the limit", numbered(kEntriesInLimit - 1, false), false},
      {"the limit's worth of folders made for one entry", {{.name = deep_folders + "file"}}, true},
      {"files of a block and a byte, their data within the limit", block_and_a_byte, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir tmp;
    std::vector<ZipItem> items = c.items;
    items.push_back({.name = "after.txt"});
    zl::test::write_zip(tmp.path() / "a.zip", items);
    const auto result = zl::unzip_to_dir(tmp.path() / "a.zip", tmp.path() / "out", kLimit);
    std::size_t entries = 0;
    // With an error_code a missing folder gives an end iterator instead of an exception, so the
    // count stays 0.
    std::error_code ec;
    // Nothing at all is made for an entry refused at once, not even the destination.
    for (auto it = fs::recursive_directory_iterator(tmp.path() / "out", ec); it != fs::recursive_directory_iterator();
         ++it) {
      ++entries;
    }
    if (!c.refused) {
      ASSERT_TRUE(result.ok()) << result.error();
      for (const ZipItem& item : c.items) {
        // Folder entries have no content to compare.
        if (!item.name.ends_with('/')) {
          EXPECT_TRUE(read_text(tmp.path() / "out" / item.name) == item.data) << item.name;
        }
      }
      EXPECT_TRUE(fs::exists(tmp.path() / "out/after.txt"));
      continue;
    }
    ASSERT_FALSE(result.ok());
    // The number in the text is kLimit written out, so both have to change together.
    EXPECT_EQ(result.error(), "the archive unpacks to more than the limit of 65536 bytes");
    // The destination's own folder, made before any entry, is the one block past the limit.
    EXPECT_LE(zl::test::disk_taken(tmp.path() / "out"), kLimit + kEntry);
    EXPECT_LE(entries, kEntriesInLimit);
    EXPECT_FALSE(fs::exists(tmp.path() / "out/after.txt"));
  }
}

// Entries that share or overlap their data, or reach past the central directory, are refused
// before anything is written.
TEST(UnzipToDir, OverlappingOrOutsideEntriesAreRefused) {
  // One Deflate entry of zeros that ten central entries, each declaring 100 bytes, point at.
  std::ostringstream shared;
  {
    // The archive goes to memory, and finish has to run before shared.str() is read below, since
    // an archive is only complete with its central directory.
    zl::test::ZipWriter writer(shared);
    writer.add({.name = "zeros", .data = std::string(std::size_t{4} << 20, '\0'), .method = 8, .size = 100});
    // The aliases add names to the central directory but no data: each refers to the entry with
    // index 0 and its 4 MiB of zeros.
    for (int i = 0; i < 10; ++i) writer.add_alias(0, "copy" + std::to_string(i), 100);
    writer.finish();
  }
  const std::string two = zl::test::make_zip({{.name = "a.txt", .data = "aaaa"}, {.name = "b.txt", .data = "bbbb"}});
  const auto central = [&](int n) {  // offset of the n-th central directory entry
    std::size_t at = 0;
    // Each search starts one byte after the previous hit, so that the same signature is not found
    // again.
    for (int i = 0; i <= n; ++i) at = two.find("PK\x01\x02", i == 0 ? 0 : at + 1);
    return at;
  };
  // Writes a 16-bit value in little-endian order. The size and offset fields are 4 bytes wide, but
  // their upper halves are already 0 in an archive this small.
  const auto patched = [&](std::size_t at, std::uint16_t value) {
    std::string bytes = two;
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
    return bytes;
  };
  // In a central entry the compressed size is at byte 20 and the offset of the local header at
  // byte 42. Without extra fields, "a.txt" takes 30 + 5 + 4 = 39 bytes, so a size of 40 reaches
  // into "b.txt", while the same size for "b.txt" runs past 78, where the central directory
  // starts. An offset of 120 lies inside that directory.
  const struct {
    const char* label;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"ten entries share one entry's data", shared.str(), "invalid Zip archive: Overlapping entries"},
      {"compressed size reaching into the next entry", patched(central(0) + 20, 40),
       "invalid Zip archive: Overlapping entries"},
      {"compressed size reaching into the central directory", patched(central(1) + 20, 40),
       "invalid Zip archive: Entry data outside the archive"},
      {"local header pointing into the central directory", patched(central(1) + 42, 120),
       "invalid Zip archive: Entry data outside the archive"},
      {"second entry pointing at the first", patched(central(1) + 42, 0), "invalid Zip archive: Overlapping entries"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir tmp;
    write_text(tmp.path() / "a.zip", c.bytes);
    const auto result = zl::unzip_to_dir(tmp.path() / "a.zip", tmp.path() / "out");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.text);
    // Even the destination is missing, so all ranges are compared before the first entry is
    // unpacked.
    EXPECT_FALSE(fs::exists(tmp.path() / "out"));
  }

  // A local header longer than its central entry allows for pushes the data into the next entry,
  // which only opening the entry shows.
  TempDir tmp;
  // Byte 28 of the first local header is the length of its extra field. With 8 there the data
  // would start at 43 instead of 35, past the end of the entry at 39.
  write_text(tmp.path() / "a.zip", patched(28, 8));
  const auto result = zl::unzip_to_dir(tmp.path() / "a.zip", tmp.path() / "out");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "invalid Zip archive: Overlapping entries");
  // Only the file is checked here: this error appears once unpacking has begun, when the
  // destination may already exist.
  EXPECT_FALSE(fs::exists(tmp.path() / "out/a.txt"));
}

TEST(UnzipToDir, UnreadableArchivesWriteNothing) {
  const std::string zip = zl::test::make_zip({{.name = "f.txt", .data = "f"}});
  // The end record is 22 bytes long. Dropping 10 bytes makes it impossible to find, while "central
  // directory cut" keeps it whole but removes most of the directory that its size and offset
  // describe.
  const struct {
    const char* label;
    std::string bytes;  // archive content; none: no archive file
    bool exists;
    const char* text;
  } cases[] = {
      {"missing", "", false, "No such file or directory (os error 2)"},
      {"empty", "", true, "invalid Zip archive: Could not find central directory end"},
      {"text", "this is not an archive at all", true, "invalid Zip archive: Could not find central directory end"},
      {"cut short", zip.substr(0, zip.size() - 10), true, "invalid Zip archive: Could not find central directory end"},
      {"central directory cut", zip.substr(0, 40) + zip.substr(zip.size() - 22), true,
       "invalid Zip archive: Invalid central directory size or offset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir tmp;
    // The "missing" case skips this, so the error comes from opening the archive.
    if (c.exists) write_text(tmp.path() / "a.zip", c.bytes);
    const auto result = zl::unzip_to_dir(tmp.path() / "a.zip", tmp.path() / "out");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.text);
    EXPECT_FALSE(fs::exists(tmp.path() / "out"));
  }
}

TEST(CopyDirContents, SourceMissingEmptyOrAFile) {
  TempDir tmp;
  fs::create_directory(tmp.path() / "empty");
  write_text(tmp.path() / "file", "x");
  // A missing source counts as nothing to copy and succeeds, unlike a source that exists but is a
  // file.
  EXPECT_TRUE(zl::copy_dir_contents(tmp.path() / "missing", tmp.path() / "out1").ok());
  EXPECT_TRUE(zl::copy_dir_contents(tmp.path() / "empty", tmp.path() / "out2").ok());
  const auto file = zl::copy_dir_contents(tmp.path() / "file", tmp.path() / "out3");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error(), "Not a directory (os error 20)");
  // None of the three destinations appears, so the target folder is not created for a missing,
  // empty or unusable source.
  EXPECT_EQ(tree(tmp.path()), (std::set<std::string>{"empty/", "file"}));
}

TEST(CopyDirContents, CopiesTreeFollowingLinksAndKeepsOtherFiles) {
  TempDir tmp;
  const fs::path src = tmp.path() / "src";
  const fs::path dest = tmp.path() / "dest";
  fs::create_directories(src / "bin");
  fs::create_directories(src / "nested/deep");
  fs::create_directories(src / "hollow");
  write_text(src / "a.txt", "new a", 0644);
  write_text(src / "bin/run.sh", "#!/bin/sh\n", 0755);
  write_text(src / "nested/deep/x.txt", std::string(300000, 'x'), 0640);
  // Both link targets are relative and resolve from the folder that holds the link, here src.
  fs::create_directory_symlink("nested", src / "linked");
  fs::create_symlink("a.txt", src / "a-link");
  fs::create_directories(dest);
  // The old file is longer than "new a" and has another mode, so the copy has to truncate it and
  // also replace its permissions.
  write_text(dest / "a.txt", "old content of a that is longer", 0600);
  write_text(dest / "extra.txt", "stays", 0644);

  const auto result = zl::copy_dir_contents(src, dest);
  ASSERT_TRUE(result.ok()) << result.error();
  // "linked" has a slash and contents of its own, so the folder behind the link was copied as a
  // real one. "hollow/" shows that empty folders are kept.
  EXPECT_EQ(tree(dest), (std::set<std::string>{"a.txt", "a-link", "extra.txt", "bin/", "bin/run.sh", "hollow/",
                                               "nested/", "nested/deep/", "nested/deep/x.txt", "linked/",
                                               "linked/deep/", "linked/deep/x.txt"}));
  EXPECT_EQ(read_text(dest / "a.txt"), "new a");
  EXPECT_EQ(zl::test::file_mode(dest / "a.txt"), 0644u);
  EXPECT_EQ(read_text(dest / "a-link"), "new a");
  EXPECT_FALSE(fs::is_symlink(dest / "a-link"));
  EXPECT_FALSE(fs::is_symlink(dest / "linked"));
  // The mode has to be set from the source: a file newly created under a umask of 022 would end up
  // as 0644, neither 0755 nor the 0640 checked next.
  EXPECT_EQ(zl::test::file_mode(dest / "bin/run.sh"), 0755u);
  EXPECT_EQ(zl::test::file_mode(dest / "nested/deep/x.txt"), 0640u);
  EXPECT_EQ(read_text(dest / "linked/deep/x.txt"), std::string(300000, 'x'));
  EXPECT_EQ(read_text(dest / "extra.txt"), "stays");
}

TEST(CopyDirContents, BrokenLinkFailsWithTheIoText) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "src");
  // Creating a link does not check its target. Links are followed when copying, so this one fails
  // the whole call instead of being skipped or copied as a link.
  fs::create_symlink("nowhere", tmp.path() / "src/dangling");
  const auto result = zl::copy_dir_contents(tmp.path() / "src", tmp.path() / "dest");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
}
