#pragma once
// Streaming message digests (OpenSSL EVP) written as lowercase hexadecimal text, and the
// case-insensitive comparison of hexadecimal digests.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zl {

enum class DigestAlgorithm { Sha1, Sha256, Blake2b512 };

// "SHA1", "SHA256", "BLAKE2b-512".
std::string_view digest_name(DigestAlgorithm algorithm);

// A digest as someone expects it: hexadecimal, in either case.
struct Digest {
  DigestAlgorithm algorithm = DigestAlgorithm::Sha256;
  std::string hex;
};

struct HasherState;
struct HasherStateDelete {
  void operator()(HasherState* state) const;
};

// Fed piece by piece; `finish_hex` ends it.
struct Hasher {
  DigestAlgorithm algorithm = DigestAlgorithm::Sha256;
  std::unique_ptr<HasherState, HasherStateDelete> state;
};

// Fails only when the library cannot provide the algorithm.
Result<Hasher> make_hasher(DigestAlgorithm algorithm);
void hasher_update(Hasher& hasher, const void* data, std::size_t size);
inline void hasher_update(Hasher& hasher, std::string_view bytes) { hasher_update(hasher, bytes.data(), bytes.size()); }
// The digest of everything fed, as its bytes or as lowercase hexadecimal; the hasher is used up.
std::string hasher_finish_bytes(Hasher& hasher);
std::string hasher_finish_hex(Hasher& hasher);

// The digest of a file's content, read through one fixed buffer; fails with the I/O error's text.
Result<std::string> digest_file(const std::filesystem::path& path, DigestAlgorithm algorithm);

// Same length and equal once ASCII letters are folded to lower case; nothing is trimmed.
bool hex_equal(std::string_view a, std::string_view b);

}  // namespace zl
