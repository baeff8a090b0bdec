#include "install/published_digest.h"

#include <fcntl.h>

#include <cstddef>
#include <string_view>

#include "app/downloads.h"
#include "core/files/fd.h"
#include "core/text.h"

namespace zl {
namespace {

// A checksum file holds one digest and perhaps a file name; anything larger is not one.
constexpr std::size_t kMaxChecksumFile = 4096;

std::size_t hex_length(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::Sha1:
      return 40;
    case DigestAlgorithm::Sha256:
      return 64;
    case DigestAlgorithm::Blake2b512:
      return 128;
  }
  return 0;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view first_token(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && is_blank(text[start])) ++start;
  std::size_t end = start;
  while (end < text.size() && !is_blank(text[end])) ++end;
  return text.substr(start, end - start);
}

}  // namespace

Result<std::string> fetch_published_digest(const Settings& settings, const std::string& address,
                                           const std::filesystem::path& target, DigestAlgorithm algorithm,
                                           const DownloadTuning& tuning) {
  const Failure invalid = fail("invalid checksum file: " + address);
  // Stopped while it streams: a file larger than a checksum file is never stored whole.
  DownloadTuning capped = tuning;
  capped.max_bytes = kMaxChecksumFile;
  const auto fetched = download_to_file(settings, address, target, capped);
  if (!fetched.ok()) return fetched.error() == body_limit_text(kMaxChecksumFile) ? invalid : fail(fetched.error());
  ZL_TRY(const Fd file, open_fd(target, O_RDONLY));
  // One byte more than a checksum file may hold tells a larger file apart.
  std::string text(kMaxChecksumFile + 1, '\0');
  ZL_TRY(const std::size_t got, read_up_to(file.get(), text.data(), text.size()));
  if (got > kMaxChecksumFile) return invalid;
  const std::string_view token = first_token(std::string_view(text).substr(0, got));
  if (token.size() != hex_length(algorithm)) return invalid;
  for (const char c : token) {
    if (hex_value(c) < 0) return invalid;
  }
  return std::string(token);
}

Result<void> check_file_digest(const std::filesystem::path& file, DigestAlgorithm algorithm,
                               const std::string& expected) {
  ZL_TRY(const std::string actual, digest_file(file, algorithm));
  if (!hex_equal(expected, actual)) {
    return fail(std::string(digest_name(algorithm)) + " mismatch: expected " + expected + ", got " + actual);
  }
  return {};
}

}  // namespace zl
