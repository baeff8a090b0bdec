/*
 * Computes SHA-1, SHA-256 and BLAKE2b-512 digests through OpenSSL's EVP interface, from memory or
 * from a file. A hasher is set up for one algorithm, fed in any number of pieces and then finished
 * once, as raw bytes or as hexadecimal built from them. Digesting a file runs that whole sequence
 * over its blocks, and the comparison at the end matches such text against a digest written in
 * either case.
 */
#include "core/files/digest.h"

#include <fcntl.h>
#include <openssl/evp.h>

#include "core/files/fd.h"

namespace zl {

// Defined here so that the header needs no OpenSSL types; the separate deleter lets the hasher own
// a type incomplete there.
struct HasherState {
  EVP_MD_CTX* ctx = nullptr;
};

// EVP_MD_CTX_free accepts null, so a state whose context could not be allocated is still released.
void HasherStateDelete::operator()(HasherState* state) const {
  EVP_MD_CTX_free(state->ctx);
  delete state;
}

namespace {

// Large reads keep a file's digest as fast as the system's own digest tools.
constexpr std::size_t kFileBufferSize = std::size_t{128} * 1024;

const EVP_MD* evp_of(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::Sha1:
      return EVP_sha1();
    case DigestAlgorithm::Sha256:
      return EVP_sha256();
    case DigestAlgorithm::Blake2b512:
      return EVP_blake2b512();
  }
  return nullptr;
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view digest_name(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::Sha1:
      return "SHA1";
    case DigestAlgorithm::Sha256:
      return "SHA256";
    case DigestAlgorithm::Blake2b512:
      return "BLAKE2b-512";
  }
  return "";
}

Result<Hasher> make_hasher(DigestAlgorithm algorithm) {
  Hasher hasher;
  hasher.algorithm = algorithm;
  hasher.state.reset(new HasherState);
  hasher.state->ctx = EVP_MD_CTX_new();
  const EVP_MD* md = evp_of(algorithm);
  // Returning early frees the half-made state through the hasher's deleter.
  if (hasher.state->ctx == nullptr || md == nullptr || EVP_DigestInit_ex(hasher.state->ctx, md, nullptr) != 1) {
    return fail(std::string(digest_name(algorithm)) + " is not available");
  }
  return hasher;
}

void hasher_update(Hasher& hasher, const void* data, std::size_t size) {
  EVP_DigestUpdate(hasher.state->ctx, data, size);
}

std::string hasher_finish_bytes(Hasher& hasher) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // OpenSSL sets `size` to the digest's real length, 32 for SHA-256, so the unused rest of the
  // buffer is left out.
  EVP_DigestFinal_ex(hasher.state->ctx, digest, &size);
  return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string hasher_finish_hex(Hasher& hasher) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string digest = hasher_finish_bytes(hasher);
  std::string out;
  out.reserve(2 * digest.size());
  for (const char c : digest) {
    // Without the unsigned step, bytes from 0x80 up could shift to a negative index; 0xAF gives 10
    // and 15, written "af".
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
  }
  return out;
}

Result<std::string> digest_file(const std::filesystem::path& path, DigestAlgorithm algorithm) {
  ZL_TRY(const Fd file, open_fd(path, O_RDONLY));
  ZL_TRY(Hasher hasher, make_hasher(algorithm));
  const std::unique_ptr<unsigned char[]> buf(new unsigned char[kFileBufferSize]);
  while (true) {
    ZL_TRY(const std::size_t n, read_some(file.get(), buf.get(), kFileBufferSize));
    if (n == 0) break;
    hasher_update(hasher, buf.get(), n);
  }
  return hasher_finish_hex(hasher);
}

bool hex_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  }
  return true;
}

}  // namespace zl
