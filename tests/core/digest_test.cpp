// Streaming digests: known vectors, pieces of any size, files larger than the read buffer, and the
// case-insensitive comparison.
#include "core/files/digest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/fake_server.h"

namespace zl {
namespace {

using Algo = DigestAlgorithm;

// One known answer, with hex in lower case as the hasher writes it.
struct Vector {
  Algo algorithm;
  std::string input;
  std::string hex;
};

// Both inputs stand before kVectors because it copies them, and globals of one file are
// initialised in the order they are written.
const std::string kMillionA(1000000, 'a');
const std::string kFox = "The quick brown fox jumps over the lazy dog";

const Vector kVectors[] = {
    {Algo::Sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {Algo::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {Algo::Sha1, kFox, "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
    {Algo::Sha1, kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {Algo::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {Algo::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {Algo::Sha256, kFox, "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592"},
    {Algo::Sha256, kMillionA, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {Algo::Blake2b512, "",
     "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419d25e1031afee585313896444934eb04b903a685b1448b755d"
     "56"
     "f701afe9be2ce"},
    {Algo::Blake2b512, "abc",
     "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab"
     "92386edd4009923"},
    {Algo::Blake2b512, kFox,
     "a8add4bdddfd93e4877d2746e62817b116364a1fa7bc148d95090bc7333b3673f82401cf7aa2e4cb1ecd90296e3f14cb5413f8ed77be73045"
     "b13914cdcd6a918"},
    {Algo::Blake2b512, kMillionA,
     "98fb3efb7206fd19ebf69b6f312cf7b64e3b94dbe1a17107913975a793f177e1d077609d7fba363cbba00d05f7aa4e4fa8715d6428104c0a"
     "75643b0ff3fd3eaf"},
};

// The same input fed whole, byte by byte where short, and in uneven pieces.
TEST(Hasher, KnownVectorsInAnyPieces) {
  for (const Vector& v : kVectors) {
    // The first piece size is the whole input, and 65537 is one more than 64 KiB, so its pieces
    // never line up with a power of two. For the empty input the size is 0, but the loop below
    // then doesn't run at all, so a step of 0 does no harm.
    for (const std::size_t piece : {v.input.size(), std::size_t{1}, std::size_t{7}, std::size_t{65537}}) {
      // A million single-byte updates would only cost time.
      if (piece == 1 && v.input.size() > 1000) continue;
      auto hasher = make_hasher(v.algorithm);
      ASSERT_TRUE(hasher.ok()) << hasher.error();
      for (std::size_t at = 0; at < v.input.size(); at += piece) {
        // substr cuts the last piece to what is left: the million bytes in pieces of 65537 give 15
        // full ones and a last one of 16945.
        hasher_update(*hasher, std::string_view(v.input).substr(at, piece));
      }
      EXPECT_EQ(hasher_finish_hex(*hasher), v.hex) << digest_name(v.algorithm) << " of " << v.input.size() << " bytes";
    }
  }
}

TEST(DigestFile, KnownVectorsAndIoTexts) {
  test::ScratchDir dir;
  for (const Vector& v : kVectors) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before digest_file opens it.
    std::ofstream(dir / "f", std::ios::binary | std::ios::trunc) << v.input;
    const auto hex = digest_file(dir / "f", v.algorithm);
    ASSERT_TRUE(hex.ok()) << hex.error();
    EXPECT_EQ(*hex, v.hex) << digest_name(v.algorithm) << " of " << v.input.size() << " bytes";
  }
  // I/O failures come back as the system's text with its error number, without the path, so a
  // caller that wants the path has to add it.
  const auto missing = digest_file(dir / "missing", Algo::Sha1);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  const auto folder = digest_file(dir.path(), Algo::Blake2b512);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}

// These names are user-visible: the download tests expect them at the start of messages such as
// "SHA1 mismatch for".
TEST(DigestName, Table) {
  EXPECT_EQ(digest_name(Algo::Sha1), "SHA1");
  EXPECT_EQ(digest_name(Algo::Sha256), "SHA256");
  EXPECT_EQ(digest_name(Algo::Blake2b512), "BLAKE2b-512");
}

// Compares two texts of equal length, ignoring the case of ASCII letters only. The last two pairs
// guard against folding by simply masking the case bit 0x20: 0x89 and 0xA9 differ by just that
// bit, as do 0x5B and 0x7B, yet neither pair is equal.
TEST(HexEqual, Table) {
  const struct {
    std::string a;
    std::string b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"a9993e36", "a9993e36", true},
      {"a9993e36", "A9993E36", true},
      {"ABCDEF", "abcdef", true},
      {"a9993e36", "a9993e37", false},
      {"a9993e36", "a9993e3", false},
      {"a9993e36", " a9993e36", false},  // nothing is trimmed
      {"a9993e36", "a9993e36\n", false},
      {"g", "G", true},  // folding is ASCII letters, not a hex check
      {"\xC3\x89", "\xC3\xA9", false},
      {"[", "{", false},  // 0x5B and 0x7B differ by the case bit but are no letters
  };
  for (const auto& c : cases) EXPECT_EQ(hex_equal(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace zl
