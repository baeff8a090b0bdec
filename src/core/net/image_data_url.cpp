/*
 * Turns an image address into a data: URL: blank text is refused, text that already starts with
 * "data:" comes back unchanged, and an http or https address is fetched and its bytes
 * base64-encoded behind their media type.
 */
#include "core/base64.h"
#include "core/net/fetch.h"
#include "core/net/http.h"
#include "core/net/http_status.h"
#include "core/net/url.h"
#include "core/text.h"

namespace zl {
namespace {

bool printable_ascii(std::string_view value) {
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 0x20 || b > 0x7E)) return false;
  }
  return true;
}

}  // namespace

Result<std::string> fetch_image_data_url(const HttpTrust& trust, const std::string& url, std::uint64_t timeout_ms) {
  if (trim_unicode_whitespace(url).empty()) return fail("url vacia");
  if (url.rfind("data:", 0) == 0) return url;
  ZL_TRY(const Url parsed, parse_url(url));
  if (parsed.scheme != "http" && parsed.scheme != "https") return fail("solo se permiten urls http/https");

  ZL_TRY(const auto res, http_request(trust, HttpRequest{"GET", parsed.href(), {}, std::nullopt},
                                      HttpOptions{timeout_millis(timeout_ms), {}}, ReadBody::OnSuccess));
  // Must come before the body is used: under `OnSuccess` other statuses leave it unread.
  if (!http_success(res.status)) return fail("HTTP " + status_text(res.status));
  const std::string* content_type = find_header(res.headers, "Content-Type");
  // The value is copied into the result verbatim, so a missing header or one with control or
  // non-ASCII bytes gives way to image/png.
  const std::string type = content_type != nullptr && printable_ascii(*content_type) ? *content_type : "image/png";
  if (res.body_error) return fail(*res.body_error);
  return "data:" + type + ";base64," + base64_encode(res.body);
}

}  // namespace zl
