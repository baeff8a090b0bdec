#pragma once
// Downloads onto disk over a short list of candidate addresses, three attempts each, streamed into
// a ".part" file that takes the target's place only once the whole body has arrived.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.h"
#include "core/result.h"
#include "core/settings.h"

namespace zl {

// The addresses to try, in order: the given text; with every "/moddata/zeltocore-" of its path
// turned into "/moddata/orvikcore-"; then moved between the community hosts (bare domain and www
// host to the mod-data host, the mod-data host to the bare domain) when its path begins with
// "/moddata/". Changed entries are the URL parser's serialisation; adjacent duplicates are merged.
std::vector<std::string> download_candidates(std::string_view address, const Settings& settings);

// The target's name followed by ".part", beside it; a target without a file name is its own.
std::filesystem::path partial_download_path(const std::filesystem::path& target);

// Knobs that tests turn; the defaults are the program's.
struct DownloadTuning {
  std::function<void(std::chrono::milliseconds)> pause;  // between attempts; empty: sleep
  std::chrono::milliseconds connect_timeout{20000};
  std::chrono::milliseconds request_timeout{180000};
};

// Fails with the latest "<error> (<candidate>)" or "HTTP <status> (<candidate>)" when no candidate
// answered with success, or with the I/O error's text once storing has begun. Downloads of one
// target inside this process run one after the other.
Result<void> download_to_file(const Settings& settings, std::string_view address, const std::filesystem::path& target,
                              const DownloadTuning& tuning = {});

// The same, reporting `install-progress` events from `start` to `end` percent.
Result<void> download_to_file_with_progress(AppHandle& app, std::string_view address,
                                            const std::filesystem::path& target, float start, float end,
                                            std::string_view stage, std::string_view message,
                                            const DownloadTuning& tuning = {});

}  // namespace zl
