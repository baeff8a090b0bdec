#pragma once
// The program's downloads: the candidate addresses on the community's hosts, the settings' trust,
// and "install-progress" events while a file arrives.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.h"
#include "app/settings.h"
#include "core/net/download.h"
#include "core/net/http.h"
#include "core/result.h"

namespace zl {

// The addresses to try, in order: the given text; with every "/moddata/zeltocore-" of its path
// turned into "/moddata/orvikcore-"; then moved between the community hosts (bare domain and www
// host to the mod-data host, the mod-data host to the bare domain) when its path begins with
// "/moddata/". Changed entries are the URL parser's serialisation; adjacent duplicates are merged.
std::vector<std::string> download_candidates(std::string_view address, const Settings& settings);

// A downloader that tries `download_candidates` of each address.
Result<Downloader> make_downloader(const Settings& settings, const DownloadTuning& tuning = {});

// One download without checks, on a client of its own.
Result<void> download_to_file(const Settings& settings, std::string_view address, const std::filesystem::path& target,
                              const DownloadTuning& tuning = {});

// The same, reporting `install-progress` events from `start` to `end` percent: `start` once the
// partial file is open, the share of the length stored at most every 200 ms (null without a
// length), `end` once the target is in place.
Result<void> download_to_file_with_progress(AppHandle& app, std::string_view address,
                                            const std::filesystem::path& target, float start, float end,
                                            std::string_view stage, std::string_view message,
                                            const DownloadTuning& tuning = {});

// The same for a checked download.
Result<void> download_to_file_with_progress(AppHandle& app, const DownloadRequest& request, float start, float end,
                                            std::string_view stage, std::string_view message,
                                            const DownloadTuning& tuning = {});

}  // namespace zl
