#pragma once
// BLAKE2b with a 64-byte digest, fed piece by piece (the hash of prehashed minisign signatures).
#include <array>
#include <memory>
#include <string_view>

namespace zl {

using Blake2b512Digest = std::array<unsigned char, 64>;

class Blake2b512 {
 public:
  Blake2b512();
  Blake2b512(Blake2b512&&) noexcept;
  Blake2b512& operator=(Blake2b512&&) noexcept;
  ~Blake2b512();

  void update(std::string_view bytes);
  // The digest of everything fed so far; the object is spent afterwards.
  Blake2b512Digest finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zl
