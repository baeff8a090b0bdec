/*
 * Sends JSON requests through `http_request` and turns each reply into a `Json` value or an error
 * text. `fetch_json` and `post_json` go on with an empty text when the body could not be read,
 * while `fetch_json_value` leaves the reply to `decode_json_body`, which reports the read failure
 * itself. No state is kept between calls.
 */
#include "core/net/fetch.h"

#include <chrono>
#include <limits>

#include "core/net/http.h"
#include "core/net/http_status.h"
#include "core/text.h"

namespace zl {
namespace {

constexpr std::size_t kExcerptLength = 200;
constexpr std::string_view kReadErrorPrefix = "error reading response body: ";
constexpr std::string_view kDecodeErrorPrefix = "error decoding response body: ";

// The body as text, or the empty text when it could not be read.
std::string text_or_empty(const HttpResponse& res) { return res.body_read ? body_text(res) : std::string(); }

}  // namespace

Result<Json> fetch_json(const HttpTrust& trust, const std::string& url, std::uint64_t timeout_ms) {
  ZL_TRY(const auto res,
         http_request(trust, HttpRequest{"GET", url, {}, std::nullopt}, HttpOptions{timeout_millis(timeout_ms), {}}));
  // Taken before the status test, because the excerpt in the error text comes from it too.
  const std::string text = text_or_empty(res);
  if (!http_success(res.status)) {
    return fail("HTTP " + status_text(res.status) + ": " + std::string(utf8_prefix(text, kExcerptLength)));
  }
  return parse_json(text);
}

Result<Json> fetch_json_value(const HttpTrust& trust, const std::string& url) {
  // With `OnSuccess` the transfer ends at the head of a failing reply, so a long error page costs
  // no waiting.
  ZL_TRY(const auto res, http_request(trust, HttpRequest{"GET", url, {}, std::nullopt},
                                      HttpOptions{std::chrono::seconds(10), {}}, ReadBody::OnSuccess));
  if (!http_success(res.status)) return fail("HTTP " + status_text(res.status));
  return decode_json_body(res);
}

Result<Json> decode_json_body(const HttpResponse& res) {
  if (res.body_error) {
    std::string_view detail = *res.body_error;
    // Swaps one prefix for the other, so that "error reading response body: operation timed out"
    // becomes "error decoding response body: operation timed out".
    if (detail.starts_with(kReadErrorPrefix)) detail.remove_prefix(kReadErrorPrefix.size());
    return fail(std::string(kDecodeErrorPrefix) + std::string(detail));
  }
  auto value = parse_json(body_text(res));
  if (!value.ok()) return fail(std::string(kDecodeErrorPrefix) + value.error());
  return value;
}

Result<Json> post_json(const HttpTrust& trust, const std::string& url, std::uint64_t timeout_ms, const Json& body) {
  const HttpRequest req{"POST", url, {{"Content-Type", "application/json"}}, write_json(body)};
  ZL_TRY(const auto res, http_request(trust, req, HttpOptions{timeout_millis(timeout_ms), {}}));
  return parse_json(text_or_empty(res));
}

}  // namespace zl
