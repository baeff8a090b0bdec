/*
 * Reads minisign public keys and signatures and checks a downloaded file against them. Both arrive
 * as a Base64 text of the whole minisign file, whose key and signature lines are Base64 again, so
 * each reader decodes twice. The readers check only the form; verify_minisign does the
 * cryptography, with the file's digest for prehashed signatures and the mapped file for legacy
 * ones. It then checks the global signature, which ties the trusted comment to the file's
 * signature.
 */
#include "update/minisign.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "core/files/fd.h"
#include "core/files/fs.h"

namespace zl {
namespace {

// The line lengths below and the offsets used with copy_bytes rest on these sizes.
static_assert(crypto_sign_PUBLICKEYBYTES == 32 && crypto_sign_BYTES == 64);

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
// Two bytes of algorithm, eight of key id, then the key: 42 in all. A signature line has 64 bytes
// in the last place, so 74.
constexpr std::size_t kKeyLineBytes = 2 + 8 + 32;
constexpr std::size_t kSignatureLineBytes = 2 + 8 + 64;

std::optional<std::vector<unsigned char>> decode_base64(std::string_view text) {
  // Four characters give three bytes, with three spare for a remainder: 56 characters get room for
  // 45 bytes and fill 42.
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  // No characters are set to be ignored and no end pointer is taken, so a line break or anything
  // else after the Base64 makes the decoding fail.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The file's lines without their line ends; one final line break is allowed.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The lines are views into `text`, whose buffer must outlive them. "a\nb\n" gives two lines; a
  // further blank line gives a third, which the readers' line counts refuse.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// There is no bounds check: the caller must have made sure that `from` holds at least `at` + N
// bytes.
template <std::size_t N>
void copy_bytes(std::array<unsigned char, N>& out, const std::vector<unsigned char>& from, std::size_t at) {
  for (std::size_t i = 0; i < N; ++i) out[i] = from[at + i];
}

// A file mapped read-only, for the legacy form, whose signature needs the bytes as one buffer.
class MappedFile {
 public:
  MappedFile() = default;
  // A copy would unmap the same memory a second time.
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (data_ != nullptr) ::munmap(data_, size_);
  }
  static Result<void> open(const std::filesystem::path& path, MappedFile& out) {
    // O_NOFOLLOW refuses a path whose last component is a symbolic link.
    ZL_TRY(const Fd fd, open_fd(path, O_RDONLY | O_NOFOLLOW));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(os_error_text(errno));
    out.size_ = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of zero, so an empty file stays unmapped and data() stands in with its
    // own byte.
    if (out.size_ == 0) return {};
    // The mapping outlives the descriptor, which is closed on return.
    void* data = ::mmap(nullptr, out.size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (data == MAP_FAILED) return fail(os_error_text(errno));
    // Set only after success, so the destructor never unmaps MAP_FAILED.
    out.data_ = data;
    return {};
  }
  const unsigned char* data() const {
    static const unsigned char kEmpty = 0;
    return data_ != nullptr ? static_cast<const unsigned char*>(data_) : &kEmpty;
  }
  std::size_t size() const { return size_; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

std::string key_id_text(const MinisignKeyId& id) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  // The id is a little-endian number, so the last byte is written first: 01 02 followed by six
  // zero bytes gives 0000000000000201, shown as 201.
  for (std::size_t i = id.size(); i-- > 0;) {
    out += kHex[id[i] >> 4U];
    out += kHex[id[i] & 0xFU];
  }
  // As the minisign tool prints it: a number, so without leading zeros.
  const std::size_t first = out.find_first_not_of('0');
  // An id of zeros only has no first digit to start from and is shown as "0".
  return first == std::string::npos ? "0" : out.substr(first);
}

Result<MinisignPublicKey> read_minisign_public_key(std::string_view base64_file) {
  const auto file = decode_base64(base64_file);
  if (!file) return fail("the updater public key is not valid Base64");
  // Borrows the decoded bytes, so `file` has to live as long as `text` and `lines`.
  const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  const auto bad = [](const char* why) {
    return fail(std::string("the updater public key is not a minisign public key: ") + why);
  };
  const auto lines = split_lines(text);
  if (lines.size() != 2) return bad("expected an untrusted comment line and a key line");
  if (!lines[0].starts_with(kUntrusted)) return bad("the first line is not an untrusted comment");
  const auto key_line = decode_base64(lines[1]);
  if (!key_line) return bad("the key line is not valid Base64");
  // Must come before the bytes are indexed and copied: the id is taken from 2 to 9, the key from
  // 10 to 41.
  if (key_line->size() != kKeyLineBytes) return bad("the key line has the wrong length");
  if ((*key_line)[0] != 'E' || (*key_line)[1] != 'd') return bad("unsupported key algorithm");
  MinisignPublicKey out;
  copy_bytes(out.key_id, *key_line, 2);
  copy_bytes(out.key, *key_line, 10);
  return out;
}

// Fails at the first part that has the wrong form. Success says nothing yet about whether the
// signature fits a file or a key.
Result<MinisignSignature> read_minisign_signature(std::string_view base64_file) {
  const auto file = decode_base64(base64_file);
  if (!file) return fail("the update signature is not valid Base64");
  const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  const auto bad = [](const char* why) {
    return fail(std::string("the update signature is not a minisign signature: ") + why);
  };
  const auto lines = split_lines(text);
  if (lines.size() != 4) {
    return bad("expected an untrusted comment, a signature line, a trusted comment and a global signature");
  }
  if (!lines[0].starts_with(kUntrusted)) return bad("the first line is not an untrusted comment");
  const auto sig_line = decode_base64(lines[1]);
  if (!sig_line) return bad("the signature line is not valid Base64");
  if (sig_line->size() != kSignatureLineBytes) return bad("the signature line has the wrong length");
  MinisignSignature out;
  // The case of the second letter tells the forms apart: "Ed" signs the file's bytes, "ED" their
  // BLAKE2b digest.
  const char a = static_cast<char>((*sig_line)[0]);
  const char b = static_cast<char>((*sig_line)[1]);
  if (a == 'E' && b == 'd') {
    out.algorithm = MinisignAlgorithm::Legacy;
  } else if (a == 'E' && b == 'D') {
    out.algorithm = MinisignAlgorithm::Prehashed;
  } else {
    return bad("unsupported signature algorithm");
  }
  copy_bytes(out.key_id, *sig_line, 2);
  copy_bytes(out.signature, *sig_line, 10);
  if (!lines[2].starts_with(kTrusted)) return bad("the third line is not a trusted comment");
  // Kept byte for byte after the prefix, because the global signature covers exactly this text.
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  const auto global = decode_base64(lines[3]);
  if (!global) return bad("the global signature is not valid Base64");
  if (global->size() != out.global_signature.size()) return bad("the global signature has the wrong length");
  copy_bytes(out.global_signature, *global, 0);
  return out;
}

// `file_digest` must be the 64-byte BLAKE2b digest of `file`. A prehashed signature is checked
// against it alone and `file` is not opened; a legacy one reads `file` and ignores the digest.
Result<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                             const std::filesystem::path& file, std::string_view file_digest) {
  // sodium_init gives 1 when the library was already set up, for example by Blake2b512, so only a
  // negative result is a failure.
  static const bool ready = sodium_init() >= 0;
  if (!ready) return fail("cannot initialise libsodium");
  // The id is only a label. Comparing it first gives a text that names both keys instead of a bare
  // mismatch.
  if (signature.key_id != key.key_id) {
    return fail("the update was signed with the key " + key_id_text(signature.key_id) + ", not with the updater key " +
                key_id_text(key.key_id));
  }
  // Starts as a failure; only a successful check sets it to 0.
  int verified = -1;
  if (signature.algorithm == MinisignAlgorithm::Prehashed) {
    verified = crypto_sign_verify_detached(signature.signature.data(),
                                           reinterpret_cast<const unsigned char*>(file_digest.data()),
                                           file_digest.size(), key.key.data());
  } else {
    MappedFile mapped;
    const auto opened = MappedFile::open(file, mapped);
    if (!opened.ok()) return fail("cannot read the downloaded update: " + opened.error());
    verified = crypto_sign_verify_detached(signature.signature.data(), mapped.data(), mapped.size(), key.key.data());
  }
  if (verified != 0) return fail("the update signature does not match the downloaded file");

  // The global signature covers the 64 signature bytes followed by the comment: a comment of 20
  // bytes makes a message of 84. The order must stay, or no genuine signature would match.
  std::vector<unsigned char> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return fail("the trusted comment of the update signature does not match its global signature");
  }
  return {};
}

}  // namespace zl
