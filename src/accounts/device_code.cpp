/*
 * Signs in by device code: one form request asks for the code, then a loop repeats a second one
 * until the server grants tokens, refuses or the time runs out. Poll replies may be form text or
 * JSON, so the small readers here try the form first and fall back to JSON. Waits and the deadline
 * go through the PollClock passed in, and reply bodies quoted whole in errors pass through the
 * token mask first.
 */
#include "accounts/device_code.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <thread>

#include "accounts/form.h"
#include "core/decimal.h"
#include "core/json/json.h"
#include "core/net/http.h"
#include "core/net/http_status.h"

namespace zl {
namespace {

// Floor for the pause between polls: a server interval of 0 or 2 still waits 5 seconds.
constexpr std::uint64_t kMinWaitSeconds = 5;
// Floor for the whole wait: with `expires_in` 10 the loop still runs on a 30 second limit.
constexpr std::uint64_t kMinLimitSeconds = 30;

const char* const kFormType = "application/x-www-form-urlencoded";

HttpRequest form_post(const std::string& url, const FormFields& fields) {
  return HttpRequest{"POST", url, {{"Content-Type", kFormType}}, form_encode(fields)};
}

// An unread body counts as empty, so an error can still be reported by its status.
std::string reply_text(const HttpResponse& r) { return r.body_read ? body_text(r) : std::string(); }

// An optional "+", then digits only, within 64 bits.
std::optional<std::uint64_t> form_number(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  return parse_u64_digits(text);
}

// Nothing comes back unless access_token and a numeric expires_in are both there; refresh_token
// may be absent. The caller then tries the body as JSON.
std::optional<MsaTokenResponse> token_from_form(std::string_view body) {
  std::optional<std::string> access;
  std::optional<std::string> refresh;
  std::optional<std::string> expires;
  for (const auto& [name, value] : parse_form(body)) {
    std::optional<std::string>* slot = name == "access_token"    ? &access
                                       : name == "refresh_token" ? &refresh
                                       : name == "expires_in"    ? &expires
                                                                 : nullptr;
    if (slot == nullptr) continue;
    if (*slot) return std::nullopt;  // a name given twice
    *slot = value;
  }
  if (!access || !expires) return std::nullopt;
  const auto seconds = form_number(*expires);
  if (!seconds) return std::nullopt;
  return MsaTokenResponse{*access, refresh, *seconds};
}

std::optional<MsaTokenResponse> token_from_json(std::string_view body) {
  auto doc = parse_json_document(body);
  if (!doc.ok()) return std::nullopt;
  auto rec = read_record(msa_token_response_def(), *doc);
  if (!rec.ok()) return std::nullopt;
  return std::move(rec).value();
}

struct TokenError {
  std::string error;
  std::string description;
};

// Form fields win if either name is found and neither repeats; otherwise the body is read as JSON,
// where a member that isn't a string leaves its text empty. Both texts empty means no error was
// recognised.
TokenError token_error(std::string_view body) {
  std::optional<std::string> error;
  std::optional<std::string> description;
  bool repeated = false;
  for (const auto& [name, value] : parse_form(body)) {
    std::optional<std::string>* slot = name == "error" ? &error : name == "error_description" ? &description : nullptr;
    if (slot == nullptr) continue;
    if (*slot) {
      repeated = true;
      break;
    }
    *slot = value;
  }
  if (!repeated && (error || description)) return {error.value_or(""), description.value_or("")};
  TokenError out;
  auto json = parse_json(body);
  if (json.ok() && json->is_object()) {
    const auto e = json->find("error");
    if (e != json->end() && e->is_string()) out.error = e->get<std::string>();
    const auto d = json->find("error_description");
    if (d != json->end() && d->is_string()) out.description = d->get<std::string>();
  }
  return out;
}

// A leading mark would stick to the first field name or stand before the JSON, so it is removed,
// even several in a row.
std::string_view strip_byte_order_marks(std::string_view text) {
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  return text;
}

// A server's number of seconds as a duration that the clocks can add and compare without
// overflowing: larger values stand for the largest wait they can measure (about 292 years).
std::chrono::seconds saturated_seconds(std::uint64_t s) {
  constexpr auto kMax = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::duration::max()).count());
  return std::chrono::seconds(static_cast<std::chrono::seconds::rep>(std::min(s, kMax)));
}

// Compared whole and with case: `access_token` matches, `access_token_type` doesn't.
bool is_token_key(std::string_view key) {
  return key == "access_token" || key == "refresh_token" || key == "id_token" || key == "Token" || key == "token";
}

}  // namespace

const RecordDef<DeviceCodeResponse>& device_code_response_def() {
  static const RecordDef<DeviceCodeResponse> def{
      "DeviceCodeResponse",
      {{"device_code", nullptr, &DeviceCodeResponse::device_code},
       {"user_code", nullptr, &DeviceCodeResponse::user_code},
       {"verification_uri", "verification_url", &DeviceCodeResponse::verification_uri},
       {"verification_uri_complete", nullptr, &DeviceCodeResponse::verification_uri_complete},
       {"expires_in", nullptr, &DeviceCodeResponse::expires_in},
       {"interval", nullptr, &DeviceCodeResponse::interval},
       {"message", nullptr, &DeviceCodeResponse::message}}};
  return def;
}

const RecordDef<MsaTokenResponse>& msa_token_response_def() {
  static const RecordDef<MsaTokenResponse> def{"MsaTokenResponse",
                                               {{"access_token", nullptr, &MsaTokenResponse::access_token},
                                                {"refresh_token", nullptr, &MsaTokenResponse::refresh_token},
                                                {"expires_in", nullptr, &MsaTokenResponse::expires_in}}};
  return def;
}

std::string to_json(const DeviceCodeResponse& r) { return write_json(record_to_json(device_code_response_def(), r)); }

// The steady clock doesn't follow changes to the system time, so setting the clock can't shorten
// or stretch the login limit.
PollClock real_poll_clock() {
  return PollClock{[] { return std::chrono::steady_clock::now(); },
                   [](std::chrono::seconds d) { std::this_thread::sleep_for(d); }};
}

// Copies the body through word by word and swaps only the values after token keys:
// access_token=abc&x=1 becomes access_token=***&x=1.
std::string redact_tokens(std::string_view body) {
  // Masks the value after a token key in JSON ("access_token": "v") and form (access_token=v) text.
  std::string out;
  std::size_t i = 0;
  while (i < body.size()) {
    const auto c = static_cast<unsigned char>(body[i]);
    if (!(std::isalpha(c) || c == '_')) {
      out += body[i++];
      continue;
    }
    std::size_t j = i;
    while (j < body.size() && (std::isalnum(static_cast<unsigned char>(body[j])) || body[j] == '_')) ++j;
    const std::string_view word = body.substr(i, j - i);
    out.append(word);
    i = j;
    if (!is_token_key(word)) continue;
    // Looks ahead with `k` while `i` stays put, so if no ':' or '=' follows, the skipped
    // characters are still copied as ordinary text.
    std::size_t k = i;
    if (k < body.size() && body[k] == '"') ++k;
    while (k < body.size() && (body[k] == ' ' || body[k] == '\t')) ++k;
    if (k < body.size() && (body[k] == ':' || body[k] == '=')) {
      const bool json = body[k] == ':';
      ++k;
      while (k < body.size() && (body[k] == ' ' || body[k] == '\t')) ++k;
      out.append(body.substr(i, k - i));
      i = k;
      if (json && i < body.size() && body[i] == '"') {
        // A backslash skips the character after it, so an escaped quote doesn't end the value
        // early and let its rest through.
        std::size_t end = i + 1;
        while (end < body.size() && body[end] != '"') end += body[end] == '\\' ? 2 : 1;
        out += "\"***\"";
        // A value cut off before its closing quote can push `end + 1` past the body; the clamp
        // stops `i` at its end.
        i = std::min(end + 1, body.size());
      } else if (!json) {
        std::size_t end = i;
        while (end < body.size() && body[end] != '&') ++end;
        out += "***";
        i = end;
      }
    }
  }
  return out;
}

Result<DeviceCodeResponse> start_premium_login(const Settings& settings, const std::string& client_id) {
  const auto request =
      form_post(settings.msaBase + "/oauth20_connect.srf",
                {{"client_id", client_id}, {"scope", settings.msaScope}, {"response_type", "device_code"}});
  ZL_TRY(const HttpResponse reply, http_request(http_trust(settings), request));
  const std::string body = reply_text(reply);
  if (!http_success(reply.status)) return fail("HTTP " + status_text(reply.status) + ": " + redact_tokens(body));
  ZL_TRY(const OrderedJson doc, parse_json_document(body));
  return read_record(device_code_response_def(), doc);
}

Result<MsaTokenResponse> poll_device_code(const Settings& settings, const std::string& client_id,
                                          const std::string& device_code, std::uint64_t interval,
                                          std::uint64_t expires_in, const PollClock& clock) {
  ZL_TRY(HttpClient client, http_client(http_trust(settings)));
  // Time counts from before the first request, so slow replies use up the limit too.
  const auto start = clock.now();
  const auto limit = saturated_seconds(std::max(expires_in, kMinLimitSeconds));
  std::uint64_t wait = std::max(interval, kMinWaitSeconds);
  const auto request =
      form_post(settings.msaBase + "/oauth20_token.srf",
                {{"client_id", client_id}, {"grant_type", "device_code"}, {"device_code", device_code}});
  while (true) {
    ZL_TRY(const HttpResponse reply, http_send(client, request));
    const std::string raw = reply_text(reply);
    // `raw` has to outlive `body`, which only points into it.
    const std::string_view body = strip_byte_order_marks(raw);
    if (http_success(reply.status)) {
      if (auto token = token_from_form(body)) return *token;
      if (auto token = token_from_json(body)) return *token;
      return fail("Token parse error: missing field `access_token` | body: " + redact_tokens(body));
    }
    const TokenError err = token_error(body);
    // The text search also catches a pending reply in a shape that token_error couldn't read,
    // which would otherwise end the login.
    if (err.error == "authorization_pending" || body.find("authorization_pending") != std::string_view::npos) {
      // Strictly greater: with a limit of 900 s, a pending reply at exactly 900 s sleeps and polls
      // once more.
      if (clock.now() - start > limit) return fail("Login expirado");
      clock.sleep(saturated_seconds(wait));
      continue;
    }
    if (err.error == "slow_down") {
      // The longer pause lasts for the rest of the login: 5 becomes 10, then 15. Near the top it
      // stays at the maximum, since wrapping round would give a tiny wait.
      wait =
          wait > std::numeric_limits<std::uint64_t>::max() - 5 ? std::numeric_limits<std::uint64_t>::max() : wait + 5;
      clock.sleep(saturated_seconds(wait));
      continue;
    }
    // One of the two texts is enough to report the server's own reason; without either, the status
    // and the masked body are reported below.
    if (!err.error.empty() || !err.description.empty()) {
      return fail("Login error: " + err.error + " (" + err.description + ")");
    }
    return fail("Login error HTTP " + status_text(reply.status) + ": " + redact_tokens(raw));
  }
}

}  // namespace zl
