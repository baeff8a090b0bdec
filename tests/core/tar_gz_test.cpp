// Unpacking gzip tar archives: the tree with its modes and links, entries that would land outside
// the destination, and damaged inputs; reading the entries' headers alone.
#include "core/archive/tar_gz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <utility>
#include <vector>

#include "core/files/fs.h"
#include "support/fake_server.h"
#include "support/tar_writer.h"
#include "support/temp_dir.h"

namespace zl {
namespace {

namespace fs = std::filesystem;
using test::TarItem;
using test::TarType;

// Unwraps the result without checking it, so a caller should name a file that is expected to be
// readable.
std::string read_text(const fs::path& p) { return read_file(p).value(); }

// The stream is a temporary that closes at the end of the statement, so the bytes are on their way
// to the file before a caller opens it. Binary mode keeps archive bytes unchanged, and truncation
// removes what an earlier case left.
void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

TarItem file(std::string name, std::string data, unsigned mode = 0644) {
  return {.name = std::move(name), .data = std::move(data), .mode = mode};
}
// The name is passed on as given, so callers write the trailing slash themselves.
TarItem dir(std::string name, unsigned mode = 0755) {
  return {.name = std::move(name), .type = TarType::Directory, .mode = mode};
}
// The target is stored as text and resolved from the link's own folder, unlike a hard link's
// target.
TarItem symlink(std::string name, std::string target) {
  return {.name = std::move(name), .type = TarType::Symlink, .mode = 0777, .link = std::move(target)};
}
// The target is the name of an earlier entry, counted from the archive's root. Non-empty data
// gives the link a body of its own, which some archives carry and a reader has to recognise.
TarItem hardlink(std::string name, std::string target, std::string data = {}) {
  return {.name = std::move(name), .data = std::move(data), .type = TarType::Hardlink, .link = std::move(target)};
}
// The device numbers matter for character and block devices; a FIFO leaves them at 0.
TarItem node(std::string name, TarType type, unsigned major = 0, unsigned minor = 0) {
  return {.name = std::move(name), .type = type, .mode = 0666, .rdev_major = major, .rdev_minor = minor};
}
TarItem damaged_block() { return {.name = "damaged.txt", .type = TarType::DamagedBlock}; }

// The archive, the destination and the outside folder are siblings in one scratch folder, so
// "../outside/evil" seen from the destination names a real place. GoogleTest builds a new fixture
// for each test, so no files carry over between tests, but cases looping inside one test share the
// folder and must clear the destination themselves.
class TarGz : public ::testing::Test {
 protected:
  fs::path archive() const { return scratch_ / "a.tar.gz"; }
  fs::path dest() const { return scratch_ / "dest"; }
  fs::path outside() const { return scratch_ / "outside"; }

  test::ScratchDir scratch_;
};

TEST_F(TarGz, TreeWithModesAndLinks) {
  // Spans 586 tar blocks of 512 bytes, so the content check covers a body that is far longer than
  // one block.
  const std::string big(300000, 'j');
  test::write_tar(archive(), {
                                 dir("./"),
                                 dir("./jre/"),
                                 file("./jre/bin/java", big, 0755),
                                 file("./jre/lib/libjli.so", "lib", 0640),
                                 symlink("./jre/bin/libjli.so", "../lib/libjli.so"),
                                 hardlink("./jre/lib/same.so", "./jre/lib/libjli.so"),
                                 dir("./jre/legal/", 0555),
                                 file("./jre/legal/LICENSE", "text", 0444),
                             });
  // The 0555 folder comes before the file inside it. An ordinary user cannot create a file in a
  // folder without write permission, so the final folder mode has to wait until its contents are
  // in place.
  const auto r = extract_tar_gz(archive(), dest());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_text(dest() / "jre/bin/java"), big);
  EXPECT_EQ(test::file_mode(dest() / "jre/bin/java"), 0755U);
  EXPECT_EQ(test::file_mode(dest() / "jre/lib/libjli.so"), 0640U);
  EXPECT_EQ(fs::read_symlink(dest() / "jre/bin/libjli.so"), "../lib/libjli.so");
  // Reads through the link, which proves that the stored relative target resolves from jre/bin.
  EXPECT_EQ(read_text(dest() / "jre/bin/libjli.so"), "lib");
  // True only if both names lead to the same file, so a copy with equal contents would fail here.
  EXPECT_TRUE(fs::equivalent(dest() / "jre/lib/same.so", dest() / "jre/lib/libjli.so"));
  EXPECT_EQ(test::file_mode(dest() / "jre/legal"), 0555U);
  EXPECT_EQ(read_text(dest() / "jre/legal/LICENSE"), "text");
  EXPECT_EQ(test::file_mode(dest() / "jre/legal/LICENSE"), 0444U);
}

// Only the nine permission bits survive: 04755 becomes 0755, 02750 becomes 0750 and 07777 becomes
// 0777. The 0777 results also mean that the process's umask must not reduce the modes; a umask of
// 022 would otherwise leave 0755.
TEST_F(TarGz, SetIdAndStickyBitsAreDropped) {
  test::write_tar(archive(),
                  {file("suid", "x", 04755), file("sgid", "x", 02750), dir("sticky/", 01777), file("all", "x", 07777)});
  ASSERT_TRUE(extract_tar_gz(archive(), dest()).ok());
  EXPECT_EQ(test::file_mode(dest() / "suid"), 0755U);
  EXPECT_EQ(test::file_mode(dest() / "sgid"), 0750U);
  EXPECT_EQ(test::file_mode(dest() / "sticky"), 0777U);
  EXPECT_EQ(test::file_mode(dest() / "all"), 0777U);
}

TEST_F(TarGz, ExistingFilesAreReplacedAndTheDestinationMayBeReachedThroughALink) {
  fs::create_directories(scratch_ / "real");
  fs::create_symlink(scratch_ / "real", scratch_ / "via");
  write_bytes(scratch_ / "real/a.txt", "old contents");
  // An ordinary user cannot open this file for writing, so the new contents have to arrive by
  // replacing the file, not by writing into it.
  fs::permissions(scratch_ / "real/a.txt", fs::perms::owner_read);
  test::write_tar(archive(), {file("a.txt", "new", 0644), file("sub/b.txt", "b")});
  // The first run replaces the prepared read-only file; the second meets the results of the first,
  // including a "sub" folder that already exists. The link "via" is the destination itself and is
  // followed, whereas links made by archive entries must not lead writes elsewhere.
  for (int run = 0; run < 2; ++run) {
    const auto r = extract_tar_gz(archive(), scratch_ / "via");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read_text(scratch_ / "real/a.txt"), "new");
    EXPECT_EQ(test::file_mode(scratch_ / "real/a.txt"), 0644U);
    EXPECT_EQ(read_text(scratch_ / "real/sub/b.txt"), "b");
  }
}

// Each archive holds one or more entries that must not be written, then "ok.txt".
TEST_F(TarGz, EntriesLandingOutsideAreNotWritten) {
  fs::create_directories(outside());
  // The target really exists, so a hard link to it or a write beside it could succeed. Without it
  // the checks below might pass just because the path was missing.
  write_bytes(outside() / "secret", "secret");
  const std::string out = outside().string();
  const struct {
    const char* label;
    std::vector<TarItem> items;
    // These names catch entries that were rewritten to land inside instead of being skipped. For
    // "a/../evil" neither "evil" nor the folder "a" may appear, although the path would resolve
    // inside. The absolute case drops the leading slash, because joining a path with an absolute
    // one would discard the destination.
    std::vector<std::string> absent;  // relative to dest
  } cases[] = {
      {"dot-dot", {file("../outside/evil", "e")}, {}},
      {"deeper dot-dot", {file("a/../../outside/evil", "e")}, {}},
      {"dot-dot that stays inside", {file("a/../evil", "e")}, {"evil", "a"}},
      {"absolute", {file(out + "/evil", "e")}, {out.substr(1) + "/evil"}},
      {"through an absolute link", {symlink("link", out), file("link/evil", "e")}, {}},
      {"through a relative link", {symlink("up", "../outside"), file("up/evil", "e")}, {}},
      {"through a link made earlier", {symlink("d", out), dir("d/sub/"), file("d/sub/evil", "e")}, {"d/sub"}},
      {"hard link to an absolute name", {hardlink("h", out + "/secret")}, {"h"}},
      {"hard link climbing out", {hardlink("h", "../outside/secret")}, {"h"}},
      {"hard link through a link", {symlink("l", out), hardlink("h", "l/secret")}, {"h"}},
  };
  for (const auto& c : cases) {
    // Links left by one case would change where the next case's entries land.
    fs::remove_all(dest());
    std::vector<TarItem> items = c.items;
    items.push_back(file("ok.txt", "ok"));
    test::write_tar(archive(), items);
    const auto r = extract_tar_gz(archive(), dest());
    // An entry that would land outside is skipped and the unpacking still succeeds. "ok.txt" comes
    // last, so its presence shows that the entries after a skipped one are handled.
    ASSERT_TRUE(r.ok()) << c.label << ": " << r.error();
    EXPECT_EQ(read_text(dest() / "ok.txt"), "ok") << c.label;
    EXPECT_FALSE(fs::exists(outside() / "evil")) << c.label;
    EXPECT_FALSE(fs::exists(scratch_ / "evil")) << c.label;
    EXPECT_EQ(read_text(outside() / "secret"), "secret") << c.label;
    // A hard link made under whatever name would raise the count to 2, so this also catches links
    // that the absent list does not name.
    EXPECT_EQ(fs::hard_link_count(outside() / "secret"), 1U) << c.label;
    // symlink_status looks at the name itself. Following it would report a dangling link as absent
    // and hide that something was made.
    for (const auto& name : c.absent)
      EXPECT_FALSE(fs::exists(fs::symlink_status(dest() / name))) << c.label << ": " << name;
  }
}

// A file entry in the place of a link replaces the link, never its target.
TEST_F(TarGz, FileReplacesALinkOfTheSameName) {
  fs::create_directories(outside());
  write_bytes(outside() / "secret", "secret");
  // Opening "s" for writing while the link is still in place would overwrite the outside file, so
  // the link has to be removed first.
  test::write_tar(archive(), {symlink("s", (outside() / "secret").string()), file("s", "mine")});
  ASSERT_TRUE(extract_tar_gz(archive(), dest()).ok());
  EXPECT_EQ(read_text(outside() / "secret"), "secret");
  EXPECT_FALSE(fs::is_symlink(dest() / "s"));
  EXPECT_EQ(read_text(dest() / "s"), "mine");
}

// Refused before anything of the entry is made, so the text is the same whether or not the process
// could create a device node.
TEST_F(TarGz, EntriesOtherThanFilesFoldersAndLinksAreRefused) {
  const struct {
    const char* label;
    TarItem item;
  } cases[] = {
      {"character device", node("jre/dev/mem", TarType::CharDevice, 1, 1)},
      {"block device", node("jre/dev/sda", TarType::BlockDevice, 8, 0)},
      {"FIFO", node("jre/dev/pipe", TarType::Fifo)},
  };
  for (const auto& c : cases) {
    fs::remove_all(dest());
    // "jre/after.txt" follows the refused entry. Its absence below shows that this kind of entry
    // ends the unpacking, unlike one that would land outside, which is skipped.
    test::write_tar(archive(), {dir("jre/"), dir("jre/dev/"), c.item, file("jre/after.txt", "a")});
    const auto r = extract_tar_gz(archive(), dest());
    ASSERT_FALSE(r.ok()) << c.label;
    EXPECT_EQ(r.error(), "the archive holds an entry that is not a file, folder or link: " + c.item.name) << c.label;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest() / c.item.name))) << c.label;
    EXPECT_FALSE(fs::exists(dest() / "jre/after.txt")) << c.label;

    // Scanning only reports, so the same archive is read to its end: the device or FIFO arrives as
    // Other and the file after it is still seen. Refusing such an entry is the extractor's
    // decision.
    std::vector<TarEntry::Type> types;
    const auto scanned = scan_tar_gz(archive(), [&](const TarEntry& e) -> Result<void> {
      types.push_back(e.type);
      return {};
    });
    ASSERT_TRUE(scanned.ok()) << c.label << ": " << scanned.error();
    EXPECT_EQ(types, (std::vector<TarEntry::Type>{TarEntry::Type::Directory, TarEntry::Type::Directory,
                                                  TarEntry::Type::Other, TarEntry::Type::File}))
        << c.label;
  }
}

// A header whose size libarchive ignores (an archive without pax headers) leaves the data to be
// read as the next header; after a pax header the data is the link's.
TEST_F(TarGz, ScanTellsAHardLinkThatCarriesData) {
  // At 124 characters without a slash, the name fits neither the 100-byte name field of a tar
  // header nor a split into prefix and name, so it needs a pax header.
  const std::string long_name = std::string(120, 'p') + ".txt";
  const struct {
    const char* label;
    std::vector<TarItem> items;
    std::vector<std::string> seen;
    const char* error;  // empty: the scan gets to the end
  } cases[] = {
      {"without data", {file("a", "a"), hardlink("h", "a"), file("z", "z")}, {"a 0", "h 0", "z 0"}, ""},
      {"plain headers",
       {file("a", "a"), hardlink("h", "a", "data of the link"), file("z", "z")},
       {"a 0", "h 1"},
       "Damaged tar archive"},
      {"after a pax header",
       {file(long_name, "a"), hardlink("h", long_name, "data of the link"), file("z", "z")},
       {long_name + " 0", "h 1", "z 0"},
       ""},
  };
  for (const auto& c : cases) {
    test::write_tar(archive(), c.items);
    std::vector<std::string> seen;
    // The callback records each entry as it arrives, so the list keeps what was reported before an
    // error. In the plain-headers case "h" is already recorded when reading the next header fails,
    // and "z" never arrives.
    const auto r = scan_tar_gz(archive(), [&](const TarEntry& e) -> Result<void> {
      seen.push_back(e.name + " " + (e.carries_data ? "1" : "0"));
      return {};
    });
    EXPECT_EQ(seen, c.seen) << c.label;
    // Success is turned into an empty string, so one comparison covers both the cases that finish
    // and those that must fail with an exact text.
    EXPECT_EQ(r.ok() ? std::string() : r.error(), c.error) << c.label;
  }
}

TEST_F(TarGz, UncompressedTarIsReadToo) {
  // The last argument turns compression off while the file keeps its ".tar.gz" name, so the format
  // has to be recognised from the contents.
  test::write_tar(archive(), {file("plain.txt", "plain")}, false);
  ASSERT_TRUE(extract_tar_gz(archive(), dest()).ok());
  EXPECT_EQ(read_text(dest() / "plain.txt"), "plain");
}

TEST_F(TarGz, DamagedInputsFailWithLibarchiveText) {
  // The damaged inputs below are cut from this valid archive, so the cut is the only thing wrong
  // with them. The 10-byte case keeps just the fixed gzip header. Dropping the last 3 bytes cuts
  // into the 8-byte trailer that holds the checksum and length, so all the compressed data is
  // there and the archive must still be refused.
  const std::string whole = test::make_tar({file("first.txt", "first"), file("big.bin", std::string(400000, 'b'))});
  const struct {
    const char* label;
    std::string bytes;
    std::string text;
    // When false, the scan must fail with some message, but its wording is not compared.
    bool scan_same_text = false;  // else libarchive words a cut-short body its own way when skipping
  } cases[] = {
      {"not gzip", "this is plainly not an archive, neither gzip nor tar\n", "Unrecognized archive format"},
      {"one byte", "\x1f", "Unrecognized archive format"},
      {"empty", "", "Unrecognized archive format"},
      {"gzip header only", whole.substr(0, 10), "truncated gzip input"},
      {"cut in the data", whole.substr(0, whole.size() / 2), "truncated gzip input"},
      {"cut in the trailer", whole.substr(0, whole.size() - 3), "damaged or cut-short tar.gz archive"},
      {"header with a wrong checksum in the middle",
       test::make_tar({file("first.txt", "first"), damaged_block(), file("after-damage.txt", "after")}),
       "Damaged tar archive", true},
  };
  for (const auto& c : cases) {
    write_bytes(archive(), c.bytes);
    const auto r = extract_tar_gz(archive(), dest());
    ASSERT_FALSE(r.ok()) << c.label;
    EXPECT_EQ(r.error(), c.text) << c.label;
    // Matters for the wrong-checksum case, the one archive that holds this file: reading must not
    // search past the damaged header for the next good one.
    EXPECT_FALSE(fs::exists(dest() / "after-damage.txt")) << c.label;
    const auto scanned = scan_tar_gz(archive(), [](const TarEntry&) -> Result<void> { return {}; });
    ASSERT_FALSE(scanned.ok()) << c.label;
    EXPECT_FALSE(scanned.error().empty()) << c.label;
    if (c.scan_same_text) {
      EXPECT_EQ(scanned.error(), c.text) << c.label;
    }
  }
  // No archive exists here, so the operating system's error is expected in place of an archive
  // error.
  const auto missing = extract_tar_gz(scratch_ / "missing.tar.gz", dest());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

// Entries named "<prefix>00" to "<prefix><count - 1>", "/" ending folder names.
std::vector<TarItem> numbered(const std::string& prefix, std::size_t count, bool folders) {
  std::vector<TarItem> items;
  for (std::size_t i = 0; i < count; ++i) {
    // Pads to two digits, so 7 gives "07" and 12 gives "12".
    std::string name = prefix + (i < 10 ? "0" : "") + std::to_string(i);
    items.push_back(folders ? dir(name + "/") : file(name, ""));
  }
  return items;
}

// What one unpack makes is bounded, over all its entries, as the disk takes it: what would take it
// past the limit (scaled down here) is refused before it is made or written. Every entry, and every
// folder made for one, counts a block, and a file's data counts in whole blocks, so empty or barely
// filled entries are bounded too. A sparse file counts its whole size, holes included, in either
// map format.
TEST_F(TarGz, WhatPassesTheLimitIsRefusedBeforeItIsMade) {
  constexpr std::size_t kLimit = std::size_t{64} * 1024;
  // Taken from the library, so the cases built from it follow a change of block size. With
  // 4096-byte blocks the limit is 16 blocks; the sparse cases that spell out 4096 would need
  // changing by hand.
  constexpr std::size_t kEntry = kUnpackedBlockBytes;
  constexpr std::size_t kEntriesInLimit = kLimit / kEntry;
  constexpr std::size_t kSparseSize = std::size_t{1} << 20;
  using Regions = std::vector<std::pair<std::int64_t, std::int64_t>>;
  // Builds the file's full logical contents, zeros in the holes and 's' in the regions, so the
  // result can be compared byte for byte after unpacking. Regions must lie within the size, since
  // the fill does not check. They are moved into the item only after the loop has used them.
  const auto sparse = [](std::string name, Regions regions, std::size_t size,
                         test::SparseMap map = test::SparseMap::InData) {
    std::string data(size, '\0');
    for (const auto& [offset, length] : regions) {
      std::fill_n(data.begin() + offset, length, 's');
    }
    return TarItem{.name = std::move(name), .data = std::move(data), .sparse = std::move(regions), .sparse_map = map};
  };
  // One byte of data in each block of a file four times the limit long.
  const Regions bytes_a_block_apart = [] {
    // With 4096-byte blocks this makes 64 regions holding 64 bytes in all, yet they touch 64
    // blocks, four times what the limit allows. Counting only the bytes written would let it
    // through.
    Regions regions;
    for (std::size_t at = 0; at < 4 * kLimit; at += kEntry) regions.emplace_back(at, 1);
    return regions;
  }();
  // Files of a block and a byte: their data is within the limit, the blocks they take are not.
  std::vector<TarItem> block_and_a_byte;
  // With 4096-byte blocks this gives 61440 / 4097 = 14 files. Their data is 57358 bytes, under
  // 65536, but each takes two blocks, so together they need 28 of the 16 allowed.
  for (std::size_t i = 0; i < (kLimit - kEntry) / (kEntry + 1); ++i) {
    block_and_a_byte.push_back(file("b" + std::to_string(i), std::string(kEntry + 1, 'b')));
  }
  const std::string half(kLimit / 2, 'h');
  // Sixteen nested folders, with 4096-byte blocks, use up the limit by themselves, so the empty
  // file at the bottom is the entry that passes it.
  const std::string deep_folders = [] {
    std::string path;
    for (std::size_t i = 0; i < kEntriesInLimit; ++i) path += "f/";
    return path;
  }();
  // "after.txt", an empty file, follows every case's entries.
  const struct {
    const char* label;
    std::vector<TarItem> items;
    // Counts include "after.txt". With 4096-byte blocks, the accepted case of several entries
    // takes 8 blocks for "d/a", 3 for "d/b" and one each for "d/", "d/l", "d/h", "d/c" and
    // "after.txt", exactly 16. A file with data counts its data's blocks, with no extra block for
    // the entry. The accepted sparse case is 8 + 7 + 1, again 16.
    bool refused;
  } cases[] = {
      {"one byte past the limit", {file("big.bin", std::string(kLimit + 1, 'b'))}, true},
      {"a bomb of zeros", {file("bomb.bin", std::string(kLimit * 64, '\0'))}, true},
      {"exactly the limit over several entries, each small one counting an entry's bytes",
       {dir("d/"), file("d/a", half), symlink("d/l", "a"), hardlink("d/h", "d/a"),
        file("d/b", std::string(kLimit - half.size() - 5 * kEntry, 'b')), file("d/c", "c")},
       false},
      {"one byte past over several entries",
       {file("a", half), file("b", std::string(half.size() - kEntry, 'b')), file("c", std::string(kEntry + 1, 'c'))},
       true},
      {"empty folders, the limit's worth, then one more entry", numbered("e", kEntriesInLimit, true), true},
      {"empty files, the limit's worth, then one more entry", numbered("e", kEntriesInLimit, false), true},
      {"empty folders, with the one more entry exactly the limit", numbered("e", kEntriesInLimit - 1, true), false},
      {"the limit's worth of folders made for one entry", {file(deep_folders + "file", "")}, true},
      {"files of a block and a byte, their data within the limit", block_and_a_byte, true},
      {"a sparse file whose whole size takes the rest exactly to the limit",
       {sparse("sparse.bin", {{kLimit / 2 - kEntry, kEntry}}, kLimit / 2),
        file("rest", std::string(kLimit / 2 - kEntry, 'r'))},
       false},
      {"a sparse file a byte past the limit, its data a block", {sparse("sparse.bin", {{0, 4096}}, kLimit + 1)}, true},
      {"a sparse file whose data does not fit",
       {sparse("sparse.bin", {{0, 4096}, {kSparseSize - kLimit, kLimit}}, kSparseSize)},
       true},
      {"one byte in each block of a sparse file, the map ahead of its data",
       {sparse("sparse.bin", bytes_a_block_apart, 4 * kLimit)},
       true},
      {"one byte in each block of a sparse file, the map in its header",
       {sparse("sparse.bin", bytes_a_block_apart, 4 * kLimit, test::SparseMap::InHeader)},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(dest());
    std::vector<TarItem> items = c.items;
    items.push_back(file("after.txt", ""));
    test::write_tar(archive(), items);
    const auto r = extract_tar_gz(archive(), dest(), kLimit);
    if (!c.refused) {
      ASSERT_TRUE(r.ok()) << r.error();
      for (const TarItem& item : c.items) {
        if (item.type == TarType::File) {
          // Comparing inside EXPECT_TRUE keeps a mismatch from printing tens of thousands of
          // bytes; the name is enough to find the case. For sparse files this also checks that
          // holes read as zeros.
          EXPECT_TRUE(read_text(dest() / item.name) == item.data) << item.name;
        }
      }
      EXPECT_TRUE(fs::exists(dest() / "after.txt"));
      continue;
    }
    ASSERT_FALSE(r.ok());
    // The number is kLimit written out, so the two must change together.
    EXPECT_EQ(r.error(), "the archive unpacks to more than the limit of 65536 bytes");
    EXPECT_FALSE(fs::exists(dest() / "after.txt"));
    // Counts what is inside the destination, not the destination itself. Each file or folder costs
    // at least one block, so there can be no more of them than blocks in the limit, even when
    // every one is empty.
    std::size_t entries = 0;
    for (auto it = fs::recursive_directory_iterator(dest()); it != fs::recursive_directory_iterator(); ++it) ++entries;
    EXPECT_LE(entries, kEntriesInLimit);
    // The destination's own folder, made before any entry, is the one block past the limit.
    EXPECT_LE(test::disk_taken(dest()), kLimit + kEntry);
  }
}

// Every entry as stored, "../" and absolute names included, and nothing written.
TEST_F(TarGz, ScanReportsEveryEntryAsStored) {
  test::write_tar(archive(), {dir("top/"), file("top/a.txt", "a"), symlink("top/l", "/etc"),
                              hardlink("top/h", "top/a.txt"), file("../up.txt", "u"), file("/abs.txt", "b")});
  std::vector<std::string> seen;
  const auto r = scan_tar_gz(archive(), [&](const TarEntry& e) -> Result<void> {
    // The type is written as its number, so the expected strings also fix the enum's values: 0
    // file, 1 directory, 2 symbolic link, 3 hard link. Entries without a link target end in a
    // space.
    seen.push_back(e.name + " " + std::to_string(static_cast<int>(e.type)) + " " + e.link);
    return {};
  });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(seen, (std::vector<std::string>{"top/ 1 ", "top/a.txt 0 ", "top/l 2 /etc", "top/h 3 top/a.txt",
                                            "../up.txt 0 ", "/abs.txt 0 "}));
  // The scratch folder must hold the archive alone: no destination folder, and no "up.txt" beside
  // it from the climbing entry.
  std::vector<fs::path> present;
  for (const auto& e : fs::directory_iterator(scratch_.path())) present.push_back(e.path());
  EXPECT_EQ(present, std::vector<fs::path>{archive()});

  int calls = 0;
  // An error from the callback ends the scan at once and comes back unchanged: one call is made
  // although the archive has six entries.
  const auto stopped = scan_tar_gz(archive(), [&](const TarEntry&) -> Result<void> {
    ++calls;
    return fail("stop here");
  });
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), "stop here");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace zl
