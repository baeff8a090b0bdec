#pragma once
// The download of an update archive into a private folder, hashed while it streams.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/settings.h"
#include "core/net/http.h"
#include "core/result.h"

namespace zl {

struct DownloadedUpdate {
  std::filesystem::path archive;  // the file, as received
  std::string digest;             // the BLAKE2b-512 digest of its bytes (64 bytes)
};

// Called once per received chunk with its length and the length the reply announced (a plain
// decimal Content-Length), if any.
using UpdateChunkObserver = std::function<void(std::uint64_t length, std::optional<std::uint64_t> announced_total)>;

// GET of `url` accepting "application/octet-stream"; the body goes to a new file "update.tar.gz"
// (mode 0600) in `folder`, never whole into memory, and stops as soon as it passes `max_bytes`
// (`body_limit_text` of it; the file is left for the folder's owner to remove). A status outside
// 200-299 fails with "Download request failed with status: <code> <reason>"; otherwise the HTTP
// client's or the I/O error's text. `options` and `max_bytes` are for tests.
Result<DownloadedUpdate> download_update(const Settings& settings, const std::string& url,
                                         const std::filesystem::path& folder, const UpdateChunkObserver& on_chunk,
                                         const HttpOptions& options = {}, std::uint64_t max_bytes = kMaxDownloadBytes);

}  // namespace zl
