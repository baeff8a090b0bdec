/*
 * Works out which addresses to try for a download and runs it with the settings' trust.
 * make_downloader binds download_candidates into the downloader, and the download_to_file
 * functions build a new downloader for each call. With progress, events go out while the file
 * arrives and one last event follows a success.
 */
#include "app/downloads.h"

#include <algorithm>

#include "app/events.h"
#include "core/net/url.h"
#include "core/text.h"

namespace zl {
namespace {

constexpr std::string_view kZeltoCorePath = "/moddata/zeltocore-";
constexpr std::string_view kOrvikCorePath = "/moddata/orvikcore-";
constexpr std::string_view kModDataPrefix = "/moddata/";

// Hosts that reach this point are ASCII (the parser has applied IDNA or percent-encoding), so
// ASCII lower-casing is all the Unicode lower-casing they need.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// `url` is changed in place, so the host step builds on the new path: "/moddata/zeltocore-1.jar"
// on the community domain yields the address itself, then the orvikcore path on the same host,
// then that path on the mod-data host. Text that does not parse yields just itself.
std::vector<std::string> download_candidates(std::string_view address, const Settings& settings) {
  std::vector<std::string> list{std::string(address)};
  auto parsed = parse_url(address);
  if (parsed.ok()) {
    Url& url = parsed.value();
    if (url.path.find(kZeltoCorePath) != std::string::npos) {
      set_pathname(url, replace_all(url.path, kZeltoCorePath, kOrvikCorePath));
      list.push_back(url.href());
    }
    // rfind at position 0 tests for a prefix, so the host changes just for paths that begin this
    // way, unlike the search above, which matches anywhere in the path.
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
  // unique merges neighbours, as when the host moved to equals the current one.
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

Result<Downloader> make_downloader(const Settings& settings, const DownloadTuning& tuning) {
  // The settings are copied into the function, since the downloader can outlive the caller's
  // reference.
  return make_downloader(http_trust(settings), tuning,
                         [settings](std::string_view address) { return download_candidates(address, settings); });
}

Result<void> download_to_file(const Settings& settings, std::string_view address, const std::filesystem::path& target,
                              const DownloadTuning& tuning) {
  ZL_TRY(Downloader downloader, make_downloader(settings, tuning));
  return download(downloader, DownloadRequest{.url = std::string(address), .target = target});
}

Result<void> download_to_file_with_progress(AppHandle& app, std::string_view address,
                                            const std::filesystem::path& target, float start, float end,
                                            std::string_view stage, std::string_view message,
                                            const DownloadTuning& tuning) {
  return download_to_file_with_progress(app, DownloadRequest{.url = std::string(address), .target = target}, start, end,
                                        stage, message, tuning);
}

Result<void> download_to_file_with_progress(AppHandle& app, const DownloadRequest& request, float start, float end,
                                            std::string_view stage, std::string_view message,
                                            const DownloadTuning& tuning) {
  ZL_TRY(Downloader downloader, make_downloader(app.settings(), tuning));
  ZL_TRY_VOID(download(downloader, request, install_progress_events(app, stage, start, end, message)));
  // Reached after a successful download; a failed one returns above without the `end` event.
  emit_install_progress(app, stage, end, message);
  return {};
}

}  // namespace zl
