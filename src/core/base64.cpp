#include "core/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>

namespace zl {
namespace {

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  // EVP_EncodeBlock takes an int length and ends its output with a NUL, which lands either where the
  // next slice begins or on the string's own terminator.
  constexpr std::size_t kSlice = std::size_t{3} * 65536;
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  auto* dest = reinterpret_cast<unsigned char*>(out.data());
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kSlice);
    const int len = EVP_EncodeBlock(dest, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(n));
    dest += len;
    bytes.remove_prefix(n);
  }
  return out;
}

Result<std::string> base64_decode(std::string_view text) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  std::size_t padding = 0;
  for (char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    const int v = base64_value(c);
    if (v < 0 || padding > 0) return fail("invalid Base64 text");
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  if (bits >= 6 || padding > 2) return fail("invalid Base64 text");
  return out;
}

}  // namespace zl
