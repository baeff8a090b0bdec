// Signatures made by the minisign tool, whole and damaged, checked as the updater checks them.
#include "update/minisign.h"

#include <gtest/gtest.h>

#include "core/files/digest.h"
#include "signing_kit.h"

namespace zl {
namespace {

using test::base64;
using test::base64_decode;

// The raw BLAKE2b-512 digest that verify() hands on beside the file path. For the 100000-byte
// archive the loop makes 129 pieces: 128 of 777 bytes and a last one of 544, which substr cuts at
// the end of the string. Empty input skips the loop, so the digest is that of no data.
std::string digest_of(const std::string& bytes) {
  Hasher hash = make_hasher(DigestAlgorithm::Blake2b512).value();
  // Fed in uneven pieces, as a download arrives.
  for (std::size_t at = 0; at < bytes.size(); at += 777) hasher_update(hash, std::string_view(bytes).substr(at, 777));
  return hasher_finish_bytes(hash);
}

// The signature file with one of its four lines replaced.
std::string with_line(const std::string& sig_base64, std::size_t index, const std::string& line) {
  std::string file = base64_decode(sig_base64);
  std::size_t start = 0;
  // The index counts from 0: untrusted comment, signature line, trusted comment, global signature.
  // Each pass moves start just past the next line break, so index 2 skips two lines.
  for (std::size_t i = 0; i < index; ++i) start = file.find('\n', start) + 1;
  const std::size_t end = file.find('\n', start);
  // The replaced range stops before the line break, so the file keeps its four lines whatever the
  // length of the new one.
  return base64(file.replace(start, end - start, line));
}

std::string line_of(const std::string& sig_base64, std::size_t index) {
  const std::string file = base64_decode(sig_base64);
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = file.find('\n', start) + 1;
  return file.substr(start, file.find('\n', start) - start);
}

// Holds one archive, one empty file and two key pairs for the whole suite. Tests share them, so
// they must leave both files as they are and write damaged copies under names of their own.
class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    keys_ = new Keys();
    std::string bytes;
    // A fixed pattern, the same in each run. The i / 251 term shifts it, so one stretch of 256
    // bytes does not repeat in the next: byte 0 is 0, byte 1 is 37, and byte 251 is (9287 + 1) &
    // 0xFF = 72.
    for (int i = 0; i < 100000; ++i) bytes += static_cast<char>((i * 37 + i / 251) & 0xFF);
    keys_->archive_bytes = bytes;
    test::write_bytes(keys_->archive(), bytes);
    test::write_bytes(keys_->empty(), "");
  }
  static void TearDownTestSuite() {
    delete keys_;
    keys_ = nullptr;
  }

  struct Keys {
    // References into the static pairs of updater_keys(), which outlive this object, so deleting
    // Keys leaves the key pairs usable.
    const test::SigningKey& ours = test::updater_keys().ours;
    const test::SigningKey& other = test::updater_keys().other;
    test::ScratchDir dir;
    std::string archive_bytes;
    std::filesystem::path archive() const { return dir / "update.tar.gz"; }
    std::filesystem::path empty() const { return dir / "empty.tar.gz"; }
  };
  static Keys* keys_;

  // Reads the key before the signature, then checks both against the file. A legacy minisign
  // signature covers the file itself and a prehashed one its BLAKE2b-512 digest, so path and
  // digest are both handed over; `bytes` must therefore be the content of `file`.
  static Result<void> verify(const std::string& pubkey, const std::string& signature, const std::filesystem::path& file,
                             const std::string& bytes) {
    ZL_TRY(const auto key, read_minisign_public_key(pubkey));
    ZL_TRY(const auto sig, read_minisign_signature(signature));
    return verify_minisign(key, sig, file, digest_of(bytes));
  }
};

Minisign::Keys* Minisign::keys_ = nullptr;

TEST_F(Minisign, GoodSignaturesInBothForms) {
  const auto& k = *keys_;
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const std::string sig = k.ours.sign(k.archive(), legacy);
    const auto read = read_minisign_signature(sig);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->algorithm, legacy ? MinisignAlgorithm::Legacy : MinisignAlgorithm::Prehashed);
    // The default comment of SigningKey::sign, expected back without the "trusted comment: "
    // prefix that the signature file carries.
    EXPECT_EQ(read->trusted_comment, "release 1.2.0");
    const auto ok = verify(k.ours.public_base64(), sig, k.archive(), k.archive_bytes);
    EXPECT_TRUE(ok.ok()) << ok.error();
    const auto empty = verify(k.ours.public_base64(), k.ours.sign(k.empty(), legacy), k.empty(), "");
    EXPECT_TRUE(empty.ok()) << empty.error();
  }
}

TEST(MinisignKeyIdText, HexOfTheNumberWithoutLeadingZeros) {
  // The id is a little-endian number, so its last byte is written first. A last byte of 0x0A gives
  // "A", while the 0x0D in the middle keeps its zero as "0D". An id of zeros still gives one
  // digit.
  const struct {
    MinisignKeyId id;
    const char* text;
  } cases[] = {
      {{0x79, 0xA4, 0xCC, 0x53, 0x0D, 0xAF, 0xD1, 0x0A}, "AD1AF0D53CCA479"},
      {{0x79, 0xA4, 0xCC, 0x53, 0x0D, 0xAF, 0xD1, 0xFA}, "FAD1AF0D53CCA479"},
      {{0x01, 0, 0, 0, 0, 0, 0, 0}, "1"},
      {{0, 0, 0, 0, 0, 0, 0, 0}, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_id_text(c.id), c.text);
}

TEST_F(Minisign, KeyIdIsShownAsTheToolShowsIt) {
  const std::string pub_file = test::read_bytes(keys_->ours.public_file());
  const auto key = read_minisign_public_key(keys_->ours.public_base64());
  ASSERT_TRUE(key.ok()) << key.error();
  // rfind with position 0 tests for a prefix only. The line break at the end of that prefix makes
  // the id match in full, not just its first digits.
  EXPECT_EQ(pub_file.rfind("untrusted comment: minisign public key " + key_id_text(key->key_id) + "\n", 0), 0U)
      << pub_file;
}

TEST_F(Minisign, DamagedSignaturesAndFiles) {
  const auto& k = *keys_;
  const std::string pub = k.ours.public_base64();
  const auto our_key = *read_minisign_public_key(pub);
  const auto other_key = *read_minisign_public_key(k.other.public_base64());
  std::string flipped = k.archive_bytes;
  // Changes one bit and keeps the length, so only the content can give the damage away.
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x01);
  test::write_bytes(k.dir / "flipped.tar.gz", flipped);

  const std::string mismatch = "the update signature does not match the downloaded file";
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const std::string good = k.ours.sign(k.archive(), legacy);
    const std::string by_other = k.other.sign(k.archive(), legacy);
    // The other key's signature line carrying our key id, so the check reaches the signature.
    std::string other_line = base64_decode(line_of(by_other, 1));
    // Decoded, the line starts with two algorithm bytes, followed by the eight key id bytes at 2
    // to 9 and the signature. The id is copied out before our_line is damaged below; the other way
    // round, other_line would carry the wrong id too.
    std::string our_line = base64_decode(line_of(good, 1));
    other_line.replace(2, 8, our_line.substr(2, 8));
    // Our signature with another key id.
    our_line[2] = static_cast<char>(our_line[2] ^ 0x40);
    MinisignKeyId changed_id = our_key.key_id;
    // Byte 0 of the id is byte 2 of the decoded line, so the same flip here gives the id that the
    // error must name.
    changed_id[0] ^= 0x40;

    struct Case {
      const char* name;
      std::string signature;
      std::filesystem::path file;
      std::string bytes;
      std::string error;
    };
    // The cases follow the order of the checks: key id, then signature, then global signature. The
    // changed comment leaves the first two intact, so only the last can fail.
    const Case cases[] = {
        {"another key", by_other, k.archive(), k.archive_bytes,
         "the update was signed with the key " + key_id_text(other_key.key_id) + ", not with the updater key " +
             key_id_text(our_key.key_id)},
        {"another key under our id", with_line(by_other, 1, base64(other_line)), k.archive(), k.archive_bytes,
         mismatch},
        {"bad key id", with_line(good, 1, base64(our_line)), k.archive(), k.archive_bytes,
         "the update was signed with the key " + key_id_text(changed_id) + ", not with the updater key " +
             key_id_text(our_key.key_id)},
        {"one flipped byte", good, k.dir / "flipped.tar.gz", flipped, mismatch},
        {"changed trusted comment", with_line(good, 2, "trusted comment: release 9.9.9"), k.archive(), k.archive_bytes,
         "the trusted comment of the update signature does not match its global signature"},
    };
    for (const auto& c : cases) {
      const auto r = verify(pub, c.signature, c.file, c.bytes);
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), c.error) << c.name;
    }
  }
}

TEST_F(Minisign, MalformedFiles) {
  const auto& k = *keys_;
  const std::string good = k.ours.sign(k.archive());
  const std::string pub_file = test::read_bytes(k.ours.public_file());
  // Keeps the line break at its end, so it can be joined to another first line as it stands.
  const std::string key_line = pub_file.substr(pub_file.find('\n') + 1);
  const std::string sig_file = base64_decode(good);
  const std::string not_key = "the updater public key is not a minisign public key: ";
  const std::string not_sig = "the update signature is not a minisign signature: ";

  struct Case {
    const char* name;
    std::string pubkey;
    std::string signature;
    std::string error;
  };
  const std::string pub = k.ours.public_base64();
  // Each case breaks one input and leaves the other good, so the message can only come from the
  // broken one. The short lines are valid Base64, which takes them past the decoding step to the
  // length check; "XX" replaces just the two algorithm bytes, so the length still fits.
  const Case cases[] = {
      {"key not Base64", "not base64!", good, "the updater public key is not valid Base64"},
      {"key Base64 cut short", pub.substr(0, pub.size() - 1), good, "the updater public key is not valid Base64"},
      {"key of one line", base64(key_line), good, not_key + "expected an untrusted comment line and a key line"},
      {"key without comment", base64("comment\n" + key_line), good,
       not_key + "the first line is not an untrusted comment"},
      {"key line not Base64", base64("untrusted comment: x\n%%%%\n"), good,
       not_key + "the key line is not valid Base64"},
      {"key line short", base64("untrusted comment: x\nRWQ=\n"), good, not_key + "the key line has the wrong length"},
      {"signature not Base64", pub, "@@@@", "the update signature is not valid Base64"},
      {"signature with line breaks", pub, good.substr(0, 20) + "\n" + good.substr(20),
       "the update signature is not valid Base64"},
      {"signature of three lines", pub, base64(sig_file.substr(0, sig_file.rfind('\n', sig_file.size() - 2) + 1)),
       not_sig + "expected an untrusted comment, a signature line, a trusted comment and a global signature"},
      {"signature line not Base64", pub, with_line(good, 1, "RU?!"),
       not_sig + "the signature line is not valid Base64"},
      {"signature line short", pub, with_line(good, 1, "RUQ="), not_sig + "the signature line has the wrong length"},
      {"unknown algorithm", pub, with_line(good, 1, base64("XX" + base64_decode(line_of(good, 1)).substr(2))),
       not_sig + "unsupported signature algorithm"},
      {"no trusted comment", pub, with_line(good, 2, "comment: release"),
       not_sig + "the third line is not a trusted comment"},
      {"global signature short", pub, with_line(good, 3, "AAAA"),
       not_sig + "the global signature has the wrong length"},
  };
  for (const auto& c : cases) {
    const auto r = verify(c.pubkey, c.signature, k.archive(), k.archive_bytes);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace zl
