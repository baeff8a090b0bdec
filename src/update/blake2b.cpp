/*
 * Computes an unkeyed 64-byte BLAKE2b hash with libsodium's streaming calls: the constructor
 * starts the state, each update adds bytes in order, and finish closes it.
 */
#include "update/blake2b.h"

#include <sodium.h>

namespace zl {

struct Blake2b512::State {
  crypto_generichash_state hash;
};

Blake2b512::Blake2b512() : state_(std::make_unique<State>()) {
  // Picks the fastest code for this processor; should it fail, the portable code runs.
  [[maybe_unused]] static const int initialised = sodium_init();
  // No key, and the largest output, 64 bytes, which must equal the digest array's size.
  crypto_generichash_init(&state_->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
}

// Defaulted here because `State` is complete only in this file. A moved-from object has no state
// and must not be fed.
Blake2b512::Blake2b512(Blake2b512&&) noexcept = default;
Blake2b512& Blake2b512::operator=(Blake2b512&&) noexcept = default;
Blake2b512::~Blake2b512() = default;

void Blake2b512::update(std::string_view bytes) {
  crypto_generichash_update(&state_->hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

Blake2b512Digest Blake2b512::finish() {
  Blake2b512Digest out{};
  crypto_generichash_final(&state_->hash, out.data(), out.size());
  return out;
}

}  // namespace zl
