/*
 * Streams an HTTP reply into a new file and feeds the same chunks, in the same order, to a
 * BLAKE2b-512 hasher, so the digest describes the file without reading it back. The head handler
 * records the announced length, which the body handler passes on to the observer. Path and digest
 * are returned together once the status, the body and the closing of the file have all succeeded.
 */
#include "update/update_download.h"

#include <fcntl.h>

#include "core/files/digest.h"
#include "core/files/fd.h"
#include "core/files/fs.h"
#include "core/net/http.h"
#include "core/net/http_status.h"

namespace zl {

Result<DownloadedUpdate> download_update(const Settings& settings, const std::string& url,
                                         const std::filesystem::path& folder, const UpdateChunkObserver& on_chunk,
                                         const HttpOptions& options, std::uint64_t max_bytes) {
  DownloadedUpdate out;
  out.archive = folder / "update.tar.gz";
  // O_EXCL and O_NOFOLLOW: the file is new, never a link planted in its place.
  auto opened = open_fd(out.archive, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (!opened.ok()) return fail("cannot create " + path_text(out.archive) + ": " + opened.error());
  Fd file = std::move(opened).value();
  ZL_TRY(Hasher hash, make_hasher(DigestAlgorithm::Blake2b512));
  std::optional<std::uint64_t> total;
  std::uint64_t stored = 0;

  ZL_TRY(auto client, http_client(http_trust(settings), options));
  const HttpRequest request{"GET", url, {{"Accept", "application/octet-stream"}}, std::nullopt};
  const HeadHandler on_head = [&](const HttpHead& head) -> Result<bool> {
    total = head.content_length;
    return http_success(head.status);
  };
  const ChunkHandler on_body = [&](std::string_view chunk) -> Result<void> {
    const auto written = write_all(file.get(), chunk);
    if (!written.ok()) return fail("cannot write " + path_text(out.archive) + ": " + written.error());
    hasher_update(hash, chunk);
    on_chunk(chunk.size(), total);
    stored += chunk.size();
    // Counts received bytes rather than trusting the announced length. The chunk that crosses the
    // limit has already been written and observed; a total of exactly `max_bytes` passes.
    if (stored > max_bytes) return fail(body_limit_text(max_bytes));
    return {};
  };
  ZL_TRY(const auto streamed, http_stream(client, request, on_head, on_body));
  if (!http_success(streamed.head.status)) {
    return fail("Download request failed with status: " + status_text(streamed.head.status));
  }
  if (streamed.body_error) return fail(*streamed.body_error);
  // Closed explicitly because a write error may surface only here, and a destructor could not
  // report it.
  const auto closed = file.close();
  if (!closed.ok()) return fail("cannot write " + path_text(out.archive) + ": " + closed.error());
  out.digest = hasher_finish_bytes(hash);
  return out;
}

}  // namespace zl
