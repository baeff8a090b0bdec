#pragma once
// Downloads onto disk over a short list of candidate addresses, three attempts each, streamed into
// a ".part" file that takes the target's place only once the whole body has arrived.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/digest.h"
#include "core/net/http.h"
#include "core/result.h"

namespace zl {

// The target's name followed by ".part", beside it; a target without a file name is its own.
std::filesystem::path partial_download_path(const std::filesystem::path& target);

// Knobs that tests turn; the defaults are the program's.
struct DownloadTuning {
  std::function<void(std::chrono::milliseconds)> pause;  // between attempts; empty: sleep
  std::chrono::milliseconds connect_timeout{20000};
  std::chrono::milliseconds request_timeout{180000};
  std::uint64_t max_bytes = kMaxDownloadBytes;  // for a download whose size is not given
};

// What a download refused: the stored bytes were not what the caller expected.
struct DownloadMismatch {
  std::filesystem::path target;
  std::optional<DigestAlgorithm> algorithm;  // none: the size did not match
  std::string expected;                      // the digest as the caller gave it, or the size in decimal
  std::string actual;                        // lowercase hexadecimal, or the size in decimal
};

// "SHA1 mismatch for <target>: expected <x>, got <y>" or
// "size mismatch for <target>: expected <n> bytes, got <m>".
std::string describe_mismatch(const DownloadMismatch& mismatch);

// One file to fetch and what its bytes are checked against; both checks are optional.
struct DownloadRequest {
  std::string url{};
  std::filesystem::path target{};
  std::optional<Digest> expected{};     // SHA-1 or SHA-256 (BLAKE2b-512 works too), either case
  std::optional<std::uint64_t> size{};  // in bytes
  // Words the failure of a check; empty: `describe_mismatch`.
  std::function<std::string(const DownloadMismatch&)> mismatch_text{};
  // Sees the head of the reply whose body is stored (where its first redirect led, say).
  std::function<void(const HttpHead&)> on_reply{};
};

// Called once the partial file is open (0 bytes), then after each piece written: the bytes stored
// so far, and the reply's Content-Length when it has one greater than 0.
using DownloadProgress = std::function<void(std::uint64_t written, std::optional<std::uint64_t> total)>;

// The addresses to try for a download's address, in order.
using DownloadCandidates = std::function<std::vector<std::string>(std::string_view address)>;

// One client for downloads made one after another on one thread: they reuse its connections, name
// look-ups and TLS sessions, so a stage that fetches many files keeps one for all of them.
struct Downloader {
  DownloadTuning tuning;
  HttpClient client;
  DownloadCandidates candidates;  // empty: the address alone
};

// Fails with the client's error text when the client cannot be built.
Result<Downloader> make_downloader(const HttpTrust& trust, const DownloadTuning& tuning = {},
                                   DownloadCandidates candidates = {});

// Tries the candidates of `request.url` (three attempts each) until one answers with success, then
// streams the body into the partial file, digesting and counting it on the way; only a body that
// passes both checks takes the target's place. A body stops as soon as the bytes stored pass
// `request.size` (the size mismatch, whose "got" is the count stored when it stopped: at most one
// piece of 8192 bytes more than the size) or, without a size, `tuning.max_bytes`
// (`body_limit_text` of that limit). Failures: the latest "<error> (<candidate>)" or
// "HTTP <status> (<candidate>)" when no candidate answered; once storing has begun, the I/O error's
// text or the mismatch or limit text, with no further attempt. A mismatch or a passed limit removes
// the partial file, and the target is never touched by a failure. A body that passes takes the
// target's place by commit_file (not flushed to disk first), and a failure of that step removes the
// partial file too. Downloads of one target inside this process run one after the other.
Result<void> download(Downloader& downloader, const DownloadRequest& request, const DownloadProgress& progress = {});

}  // namespace zl
