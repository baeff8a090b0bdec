#pragma once
// What the launcher runs is checked first: the digest a publisher puts beside a download
// ("<address>.sha1", "<address>.sha256.txt"), and a downloaded file compared with an expected digest.
#include <filesystem>
#include <string>

#include "app/settings.h"
#include "core/files/digest.h"
#include "core/net/download.h"
#include "core/result.h"

namespace zl {

// Downloads the checksum file at `address` to `target` and yields its first blank-separated token.
// Fails as a download does ("HTTP <status> (<address>)", ...), or with "invalid checksum file:
// <address>" when the file is larger than 4 KiB (the download stops there, the partial file
// removed) or that token is not a hexadecimal digest of the algorithm's length.
Result<std::string> fetch_published_digest(const Settings& settings, const std::string& address,
                                           const std::filesystem::path& target, DigestAlgorithm algorithm,
                                           const DownloadTuning& tuning = {});

// Digests the file and compares it with `expected` as the manifest's hashes are compared (same
// length, ASCII case folded, nothing trimmed). Fails with "<SHA256|SHA1> mismatch: expected
// <expected>, got <actual in lowercase>" or the read error's text; the file stays where it is.
Result<void> check_file_digest(const std::filesystem::path& file, DigestAlgorithm algorithm,
                               const std::string& expected);

}  // namespace zl
