#pragma once
// minisign public keys and signatures, as the updater receives them: each whole file given as
// Base64 text. The key file holds an untrusted comment and the key line; the signature file an
// untrusted comment, the signature line, the trusted comment and the global signature.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zl {

using MinisignKeyId = std::array<unsigned char, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<unsigned char, 32> key{};  // Ed25519
};

enum class MinisignAlgorithm {
  Legacy,     // "Ed": the signature covers the file's bytes
  Prehashed,  // "ED": it covers their BLAKE2b-512 digest
};

struct MinisignSignature {
  MinisignAlgorithm algorithm = MinisignAlgorithm::Prehashed;
  MinisignKeyId key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;                       // without its "trusted comment: " prefix
  std::array<unsigned char, 64> global_signature{};  // over `signature` followed by the trusted comment
};

// Key ids as minisign shows them: the eight bytes as one little-endian number, 16 hex digits.
std::string key_id_text(const MinisignKeyId& id);

Result<MinisignPublicKey> read_minisign_public_key(std::string_view base64_file);
Result<MinisignSignature> read_minisign_signature(std::string_view base64_file);

// Checks that `signature` was made by `key` over the file: the key ids agree, the signature holds
// over the file's bytes (legacy: the file is mapped, not read into memory) or over `file_digest`
// (prehashed: the BLAKE2b-512 of those bytes, computed while they arrived), and the global signature
// holds over the signature and the trusted comment.
Result<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                             const std::filesystem::path& file, std::string_view file_digest);

}  // namespace zl
