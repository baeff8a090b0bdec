/*
 * Fetches the launcher manifest over HTTP, parses it as JSON and turns it into an offer when its
 * version beats the running one. An absent value means there is nothing to install, while a
 * failure means the question could not be answered. The https rule is a separate function that the
 * fetch does not call, so a caller must apply it first.
 */
#include "update/update_check.h"

#include "core/net/http.h"
#include "core/net/http_status.h"

namespace zl {

std::string launcher_manifest_url(const Settings& settings) {
  return settings.modDataBase + "/moddata/launcher-manifest.json";
}

Result<void> check_updater_endpoint(const Url& endpoint) {
  if (endpoint.scheme != "https")
    return fail("The configured updater endpoint must use a secure protocol like `https`.");
  return {};
}

Result<std::optional<Json>> fetch_launcher_manifest(const Settings& settings, const Url& endpoint,
                                                    const HttpOptions& options) {
  ZL_TRY(auto client, http_client(http_trust(settings), options));
  std::string body;
  const HttpRequest request{"GET", endpoint.href(), {{"Accept", "application/json"}}, std::nullopt};
  const HeadHandler on_head = [](const HttpHead& head) -> Result<bool> {
    return head.status != 204 && http_success(head.status);
  };
  const ChunkHandler on_body = [&](std::string_view chunk) -> Result<void> {
    // Subtracting keeps the sum from overflowing; the difference cannot wrap, since `body` never
    // grows past the limit.
    if (chunk.size() > kManifestSizeLimit - body.size()) {
      return fail("the launcher manifest is larger than " + std::to_string(kManifestSizeLimit) + " bytes");
    }
    body.append(chunk);
    return {};
  };
  ZL_TRY(const auto streamed, http_stream(client, request, on_head, on_body));
  // Tested before parsing, because the empty body of a 204 is not valid JSON.
  if (streamed.head.status == 204) return std::optional<Json>();
  if (!http_success(streamed.head.status)) return fail("Could not fetch a valid release JSON from the remote");
  if (streamed.body_error) return fail(*streamed.body_error);
  ZL_TRY(auto doc, parse_json(body));
  return std::optional<Json>(std::move(doc));
}

Result<std::optional<UpdateOffer>> offered_update(const Json& manifest, const SemVer& current) {
  ZL_TRY(auto read, read_launcher_manifest(manifest));
  // Compared before the platform entry is chosen, so a manifest that is not newer yields no offer
  // even if it lacks a download for this build.
  if (compare_semver(read.version, current) <= 0) return std::optional<UpdateOffer>();
  ZL_TRY(auto download, select_platform_entry(read));
  return std::optional<UpdateOffer>(UpdateOffer{std::move(read.version), std::move(read.notes), std::move(download)});
}

Result<std::optional<UpdateOffer>> check_for_update(const Settings& settings, const Url& endpoint,
                                                    const SemVer& current) {
  ZL_TRY(const auto manifest, fetch_launcher_manifest(settings, endpoint));
  if (!manifest) return std::optional<UpdateOffer>();
  return offered_update(*manifest, current);
}

}  // namespace zl
