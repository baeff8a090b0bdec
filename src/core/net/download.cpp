/*
 * Stores the body of an HTTP reply under a target path, trying candidate addresses until one
 * answers with a success status. `download` holds a lock for the target and hands two callbacks to
 * `http_stream`: the head callback opens the partial file, the chunk callback writes, digests and
 * counts. Both share local state with the retry loop, which reads it afterwards to tell a refused
 * reply from one whose body was begun. The size and digest checks run on what the callbacks left
 * behind, and the file is committed only after them.
 */
#include "core/net/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/files/fd.h"
#include "core/files/fs.h"
#include "core/net/http.h"
#include "core/net/http_status.h"
#include "core/text.h"

namespace zl {
namespace {

// `kPauses` is indexed by the attempt number for all but a candidate's last attempt, so it needs
// at least one entry fewer than this: three attempts use entries 0 and 1.
constexpr int kAttemptsPerCandidate = 3;
constexpr std::chrono::milliseconds kPauses[] = {std::chrono::milliseconds(400), std::chrono::milliseconds(800)};

// One writer per partial file: downloads of the same target inside the process wait for each other.
class TargetGuard {
 public:
  // The registry lock covers only the look-up and the copy of the shared pointer. The wait for the
  // path's own mutex comes after its release, so a long download does not hold up those of other
  // targets. The mutex is not recursive: a callback run inside `download` must not start another
  // download of the same target.
  explicit TargetGuard(const std::filesystem::path& target) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(target, ec);
    // Spellings such as "a/./b" and "a/b" must give one key. Symbolic links are not resolved, so
    // two links to one file count as two targets.
    key_ = (ec ? target : absolute).lexically_normal();
    Registry& reg = registry();
    {
      std::lock_guard<std::mutex> lock(reg.mu);
      auto& slot = reg.locks[key_];
      if (!slot) slot = std::make_shared<std::mutex>();
      mutex_ = slot;
    }
    mutex_->lock();
  }
  TargetGuard(const TargetGuard&) = delete;
  TargetGuard& operator=(const TargetGuard&) = delete;
  ~TargetGuard() {
    mutex_->unlock();
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mu);
    // Dropping this guard's reference first lets a count of 1 mean that only the map still holds
    // the mutex. A waiter copied the pointer under the same registry lock, so its entry stays.
    mutex_.reset();
    const auto it = reg.locks.find(key_);
    if (it != reg.locks.end() && it->second.use_count() == 1) reg.locks.erase(it);
  }

 private:
  struct Registry {
    std::mutex mu;
    std::map<std::filesystem::path, std::shared_ptr<std::mutex>> locks;
  };
  static Registry& registry() {
    static Registry reg;
    return reg;
  }

  std::filesystem::path key_;
  std::shared_ptr<std::mutex> mutex_;
};

// Both callers have checked that `request.size` is set, so the 0 is only a fallback.
DownloadMismatch size_mismatch(const DownloadRequest& request, std::uint64_t written) {
  return DownloadMismatch{request.target, std::nullopt, std::to_string(request.size.value_or(0)),
                          std::to_string(written)};
}

std::string mismatch_failure(const DownloadRequest& request, const DownloadMismatch& mismatch) {
  return request.mismatch_text ? request.mismatch_text(mismatch) : describe_mismatch(mismatch);
}

// The stored bytes against what the caller expects; size first, it needs no digest.
std::optional<DownloadMismatch> check_stored(const DownloadRequest& request, std::uint64_t written,
                                             std::optional<Hasher>& hasher) {
  if (request.size && *request.size != written) return size_mismatch(request, written);
  if (request.expected) {
    // `download` makes a hasher whenever `request.expected` is set, so there is one to
    // dereference.
    const std::string actual = hasher_finish_hex(*hasher);
    if (!hex_equal(actual, request.expected->hex)) {
      return DownloadMismatch{request.target, request.expected->algorithm, request.expected->hex, actual};
    }
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path partial_download_path(const std::filesystem::path& target) {
  // Trailing separators and "." components name no file of their own.
  std::string s = target.native();
  while (s.size() > 1 && (s.back() == '/' || s.compare(s.size() - 2, 2, "/.") == 0)) s.pop_back();
  // "/a/b/./" has lost "/", "." and "/" in turn by now and gives "/a/b.part". A lone "/" is kept
  // by the size test and ends up with an empty name.
  const std::size_t slash = s.rfind('/');
  const std::string name = slash == std::string::npos ? s : s.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return target;
  const std::string parent = slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
  return std::filesystem::path(parent + utf8_lossy(name) + ".part");
}

std::string describe_mismatch(const DownloadMismatch& mismatch) {
  const std::string target = path_text(mismatch.target);
  if (!mismatch.algorithm) {
    return "size mismatch for " + target + ": expected " + mismatch.expected + " bytes, got " + mismatch.actual;
  }
  return std::string(digest_name(*mismatch.algorithm)) + " mismatch for " + target + ": expected " + mismatch.expected +
         ", got " + mismatch.actual;
}

Result<Downloader> make_downloader(const HttpTrust& trust, const DownloadTuning& tuning,
                                   DownloadCandidates candidates) {
  ZL_TRY(auto client, http_client(trust, HttpOptions{tuning.request_timeout, tuning.connect_timeout}));
  return Downloader{tuning, std::move(client), std::move(candidates)};
}

Result<void> download(Downloader& downloader, const DownloadRequest& request, const DownloadProgress& progress) {
  // Declared first and so destroyed last: `file` is closed before another download of this target
  // can open the same partial file.
  const TargetGuard guard(request.target);
  const std::vector<std::string> candidates =
      downloader.candidates ? downloader.candidates(request.url) : std::vector<std::string>{request.url};
  const std::filesystem::path partial = partial_download_path(request.target);
  const auto pause = [&](std::chrono::milliseconds d) {
    if (downloader.tuning.pause) {
      downloader.tuning.pause(d);
    } else {
      std::this_thread::sleep_for(d);
    }
  };

  Fd file;
  bool storing = false;
  bool over_limit = false;
  std::uint64_t written = 0;
  const std::uint64_t limit = request.size.value_or(downloader.tuning.max_bytes);
  std::optional<std::uint64_t> length;
  std::optional<Hasher> hasher;
  if (request.expected) {
    ZL_TRY(Hasher made, make_hasher(request.expected->algorithm));
    hasher = std::move(made);
  }

  const HeadHandler on_head = [&](const HttpHead& head) -> Result<bool> {
    if (!http_success(head.status)) return false;
    // Set before the steps that can fail, so a folder or file that cannot be created ends the
    // download through `body_error` instead of leading to another attempt.
    storing = true;
    if (request.on_reply) request.on_reply(head);
    if (!partial.parent_path().empty()) ZL_TRY_VOID(create_dir_all(partial.parent_path()));
    // O_TRUNC drops what an earlier download left, so the file agrees with `written` and the
    // hasher, which both start from nothing.
    ZL_TRY(file, open_fd(partial, O_WRONLY | O_CREAT | O_TRUNC, 0666));
    if (head.content_length && *head.content_length > 0) length = head.content_length;
    if (progress) progress(0, length);
    return true;
  };
  const ChunkHandler on_chunk = [&](std::string_view chunk) -> Result<void> {
    ZL_TRY_VOID(write_all(file.get(), chunk));
    if (hasher) hasher_update(*hasher, chunk);
    written += chunk.size();
    if (progress) progress(written, length);
    // Tested after the write, so the crossing chunk is already counted: with a limit of 10000, two
    // full chunks of 8192 stop at 16384.
    if (written > limit) {
      over_limit = true;
      return fail(request.size ? mismatch_failure(request, size_mismatch(request, written)) : body_limit_text(limit));
    }
    return {};
  };

  std::string last_failure;
  for (const std::string& candidate : candidates) {
    for (int attempt = 0; attempt < kAttemptsPerCandidate; ++attempt) {
      auto sent = http_stream(downloader.client, HttpRequest{"GET", candidate, {}, std::nullopt}, on_head, on_chunk);
      if (!sent.ok()) {
        // An error result means that no head reached `on_head`, so nothing has been stored yet.
        last_failure = sent.error() + " (" + candidate + ")";
      } else if (!storing) {
        last_failure = "HTTP " + status_text(sent->head.status) + " (" + candidate + ")";
      } else {
        // The body is never asked for again once storing has begun: it arrived whole or not at all.
        if (sent->body_error) {
          if (over_limit) ::unlink(partial.c_str());
          return fail(*sent->body_error);
        }
        if (const auto mismatch = check_stored(request, written, hasher)) {
          ZL_TRY_VOID(file.close());
          ::unlink(partial.c_str());
          return fail(mismatch_failure(request, *mismatch));
        }
        // Not flushed: a flush per file makes a first launch's thousands of small asset objects
        // several times slower to store.
        return commit_file(file, partial, request.target, Flush::No);
      }
      // After its last attempt a candidate gives way to the next at once. Two candidates that
      // never answer make six requests, with pauses of 400, 800, 400 and 800 ms.
      if (attempt < kAttemptsPerCandidate - 1) pause(kPauses[attempt]);
    }
  }
  return fail(last_failure);
}

}  // namespace zl
