#include "core/net/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/events.h"
#include "core/files/fd.h"
#include "core/files/fs.h"
#include "core/net/http.h"
#include "core/net/http_status.h"
#include "core/net/url.h"
#include "core/text.h"

namespace zl {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kZeltoCorePath = "/moddata/zeltocore-";
constexpr std::string_view kOrvikCorePath = "/moddata/orvikcore-";
constexpr std::string_view kModDataPrefix = "/moddata/";
constexpr int kAttemptsPerCandidate = 3;
constexpr std::chrono::milliseconds kPauses[] = {std::chrono::milliseconds(400), std::chrono::milliseconds(800)};
constexpr std::chrono::milliseconds kProgressInterval{200};

// Hosts that reach this point are ASCII (the parser has applied IDNA or percent-encoding), so
// ASCII lower-casing is all the Unicode lower-casing they need.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
  return text;
}

// One writer per partial file: downloads of the same target inside the process wait for each other.
class TargetGuard {
 public:
  explicit TargetGuard(const std::filesystem::path& target) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(target, ec);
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

// The share of the span that `written` of `length` bytes stands for, in 32-bit steps.
float progress_at(float start, float span, std::uint64_t written, std::uint64_t length) {
  const float ratio = std::min(1.0F, static_cast<float>(written) / static_cast<float>(length));
  const float offset = span * ratio;
  return start + offset;
}

DownloadMismatch size_mismatch(const DownloadSpec& spec, std::uint64_t written) {
  return DownloadMismatch{spec.target, std::nullopt, std::to_string(spec.size.value_or(0)), std::to_string(written)};
}

std::string mismatch_failure(const DownloadSpec& spec, const DownloadMismatch& mismatch) {
  return spec.mismatch_text ? spec.mismatch_text(mismatch) : describe_mismatch(mismatch);
}

// The stored bytes against what the caller expects; size first, it needs no digest.
std::optional<DownloadMismatch> check_stored(const DownloadSpec& spec, std::uint64_t written,
                                             std::optional<Hasher>& hasher) {
  if (spec.size && *spec.size != written) return size_mismatch(spec, written);
  if (spec.expected) {
    const std::string actual = hasher_finish_hex(*hasher);
    if (!hex_equal(actual, spec.expected->hex)) {
      return DownloadMismatch{spec.target, spec.expected->algorithm, spec.expected->hex, actual};
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> download_candidates(std::string_view address, const Settings& settings) {
  std::vector<std::string> list{std::string(address)};
  auto parsed = parse_url(address);
  if (parsed.ok()) {
    Url& url = parsed.value();
    if (url.path.find(kZeltoCorePath) != std::string::npos) {
      set_pathname(url, replace_all(url.path, kZeltoCorePath, kOrvikCorePath));
      list.push_back(url.href());
    }
    if (url.host && url.path.rfind(kModDataPrefix, 0) == 0) {
      const std::string host = ascii_lower(*url.host);
      if (host == ascii_lower(settings.communityDomain) || host == ascii_lower(settings.communityWwwHost)) {
        set_host(url, settings.modDataHost);
        list.push_back(url.href());
      } else if (host == ascii_lower(settings.modDataHost)) {
        set_host(url, settings.communityDomain);
        list.push_back(url.href());
      }
    }
  }
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

std::filesystem::path partial_download_path(const std::filesystem::path& target) {
  // Trailing separators and "." components name no file of their own.
  std::string s = target.native();
  while (s.size() > 1 && (s.back() == '/' || s.compare(s.size() - 2, 2, "/.") == 0)) s.pop_back();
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

Result<Downloader> make_downloader(const Settings& settings, const DownloadTuning& tuning) {
  ZL_TRY(auto client, http_client(settings, HttpOptions{tuning.request_timeout, tuning.connect_timeout}));
  return Downloader{settings, tuning, std::move(client)};
}

Result<void> download(Downloader& downloader, const DownloadSpec& spec, const DownloadProgress& progress) {
  const TargetGuard guard(spec.target);
  const std::vector<std::string> candidates = download_candidates(spec.url, downloader.settings);
  const std::filesystem::path partial = partial_download_path(spec.target);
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
  const std::uint64_t limit = spec.size.value_or(downloader.tuning.max_bytes);
  std::optional<std::uint64_t> length;
  std::optional<Hasher> hasher;
  if (spec.expected) {
    ZL_TRY(Hasher made, make_hasher(spec.expected->algorithm));
    hasher = std::move(made);
  }

  const HeadHandler on_head = [&](const HttpHead& head) -> Result<bool> {
    if (!http_success(head.status)) return false;
    storing = true;
    if (spec.on_reply) spec.on_reply(head);
    if (!partial.parent_path().empty()) ZL_TRY_VOID(create_dir_all(partial.parent_path()));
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
    if (written > limit) {
      over_limit = true;
      return fail(spec.size ? mismatch_failure(spec, size_mismatch(spec, written)) : body_limit_text(limit));
    }
    return {};
  };

  std::string last_failure;
  for (const std::string& candidate : candidates) {
    for (int attempt = 0; attempt < kAttemptsPerCandidate; ++attempt) {
      auto sent = http_stream(downloader.client, HttpRequest{"GET", candidate, {}, std::nullopt}, on_head, on_chunk);
      if (!sent.ok()) {
        last_failure = sent.error() + " (" + candidate + ")";
      } else if (!storing) {
        last_failure = "HTTP " + status_text(sent->head.status) + " (" + candidate + ")";
      } else {
        // The body is never asked for again once storing has begun: it arrived whole or not at all.
        if (sent->body_error) {
          if (over_limit) ::unlink(partial.c_str());
          return fail(*sent->body_error);
        }
        ZL_TRY_VOID(file.close());
        if (const auto mismatch = check_stored(spec, written, hasher)) {
          ::unlink(partial.c_str());
          return fail(mismatch_failure(spec, *mismatch));
        }
        if (::rename(partial.c_str(), spec.target.c_str()) != 0) return fail(os_error_text(errno));
        return {};
      }
      if (attempt < kAttemptsPerCandidate - 1) pause(kPauses[attempt]);
    }
  }
  return fail(last_failure);
}

Result<void> download_to_file(const Settings& settings, std::string_view address, const std::filesystem::path& target,
                              const DownloadTuning& tuning) {
  ZL_TRY(Downloader downloader, make_downloader(settings, tuning));
  return download(downloader, DownloadSpec{.url = std::string(address), .target = target});
}

Result<void> download_to_file_with_progress(AppHandle& app, std::string_view address,
                                            const std::filesystem::path& target, float start, float end,
                                            std::string_view stage, std::string_view message,
                                            const DownloadTuning& tuning) {
  return download_to_file_with_progress(app, DownloadSpec{.url = std::string(address), .target = target}, start, end,
                                        stage, message, tuning);
}

Result<void> download_to_file_with_progress(AppHandle& app, const DownloadSpec& spec, float start, float end,
                                            std::string_view stage, std::string_view message,
                                            const DownloadTuning& tuning) {
  ZL_TRY(Downloader downloader, make_downloader(app.settings(), tuning));
  const float span = end - start;
  bool started = false;
  Clock::time_point clock;
  const DownloadProgress events = [&](std::uint64_t written, std::optional<std::uint64_t> total) {
    if (!started) {
      started = true;
      clock = Clock::now();
      emit_install_progress(app, stage, start, message);
    } else if (Clock::now() - clock >= kProgressInterval) {
      clock = Clock::now();
      std::optional<float> value;
      if (total) value = progress_at(start, span, written, *total);
      emit_install_progress(app, stage, value, message);
    }
  };
  ZL_TRY_VOID(download(downloader, spec, events));
  emit_install_progress(app, stage, end, message);
  return {};
}

}  // namespace zl
