#pragma once
// Microsoft's device-code sign-in: asking for a code, then polling the token endpoint.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/settings.h"
#include "core/json/record.h"
#include "core/result.h"

namespace zl {

struct DeviceCodeResponse {
  std::string device_code;
  std::string user_code;
  std::optional<std::string> verification_uri;  // also read from `verification_url`
  std::optional<std::string> verification_uri_complete;
  std::uint64_t expires_in = 0;
  std::optional<std::uint64_t> interval;
  std::optional<std::string> message;
};

struct MsaTokenResponse {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::uint64_t expires_in = 0;
};

const RecordDef<DeviceCodeResponse>& device_code_response_def();
const RecordDef<MsaTokenResponse>& msa_token_response_def();
std::string to_json(const DeviceCodeResponse& r);

// The monotonic clock and the sleep of the polling loop; tests run it on a fake or scaled clock.
struct PollClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::seconds)> sleep;
};
PollClock real_poll_clock();

Result<DeviceCodeResponse> start_premium_login(const Settings& settings, const std::string& client_id);

Result<MsaTokenResponse> poll_device_code(const Settings& settings, const std::string& client_id,
                                          const std::string& device_code, std::uint64_t interval,
                                          std::uint64_t expires_in, const PollClock& clock = real_poll_clock());

// A reply body as quoted in a failure text, with the values of token fields masked.
std::string redact_tokens(std::string_view body);

}  // namespace zl
