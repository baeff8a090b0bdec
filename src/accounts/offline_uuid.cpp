/*
 * Hashes a prefixed player name and writes the digest as lower-case UUID text, so the same name
 * gives the same UUID.
 */
#include "accounts/offline_uuid.h"

#include <openssl/evp.h>

#include <array>
#include <string>

namespace zl {

std::string offline_uuid(std::string_view name) {
  const std::string input = "OfflinePlayer:" + std::string(name);
  std::array<unsigned char, 16> d{};
  unsigned int len = 0;
  EVP_Digest(input.data(), input.size(), d.data(), &len, EVP_md5(), nullptr);
  // The top four bits become version 3 and, in byte 8, the top two become the variant: 0xFF turns
  // into 0x3F and 0xBF.
  d[6] = static_cast<unsigned char>((d[6] & 0x0FU) | 0x30U);
  d[8] = static_cast<unsigned char>((d[8] & 0x3FU) | 0x80U);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < d.size(); ++i) {
    out += hex[d[i] >> 4U];
    out += hex[d[i] & 0xFU];
    if (i == 3 || i == 5 || i == 7 || i == 9) out += '-';
  }
  return out;
}

}  // namespace zl
