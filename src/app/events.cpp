/*
 * Builds the JSON payloads of the progress events and hands them to the app. A launch event gets
 * its percentage from launch_stage_progress, which finds the stage's range in kLaunchStages and
 * moves through it by the ratio that parse_stage_ratio reads from the message. Install and update
 * events carry the percentage their caller gives. For downloads, install_progress_events returns a
 * callback that turns byte counts into install events and limits their rate.
 */
#include "app/events.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "core/decimal.h"
#include "core/json/json.h"
#include "core/text.h"

namespace zl {
namespace {

struct StageRange {
  const char* stage;
  float start;
  float end;
};

// The ranges join end to end up to 96; "running" and "exit" have no width and stand at 100.
constexpr StageRange kLaunchStages[] = {
    {"start", 0.0F, 4.0F},       {"profile", 4.0F, 8.0F},  {"version", 8.0F, 18.0F},    {"assets", 18.0F, 52.0F},
    {"libraries", 52.0F, 82.0F}, {"launch", 82.0F, 96.0F}, {"running", 100.0F, 100.0F}, {"exit", 100.0F, 100.0F},
};

void send(AppHandle& app, const char* event, const std::string& payload) {
  try {
    app.emit(event, payload);
  } catch (...) {
    // A lost progress event is harmless: the page shows the next one.
  }
}

constexpr std::chrono::milliseconds kDownloadEventInterval{200};

// The share of the span that `written` of `length` bytes stands for, in 32-bit steps.
float progress_at(float start, float span, std::uint64_t written, std::uint64_t length) {
  // 50 of 200 bytes with start 10 and span 40 give 10 + 40 * 0.25 = 20. If more arrives than
  // announced, the ratio stays at 1. The argument order of min matters for 0 of 0 bytes: the
  // quotient is NaN, the comparison fails and 1 is returned.
  const float ratio = std::min(1.0F, static_cast<float>(written) / static_cast<float>(length));
  const float offset = span * ratio;
  return start + offset;
}

}  // namespace

std::string to_json(const LaunchProgressPayload& p) {
  return "{\"stage\":" + json_quote(p.stage) + ",\"message\":" + json_quote(p.message) +
         ",\"progress\":" + json_f32(p.progress) + "}";
}

std::string to_json(const InstallProgressPayload& p) {
  return "{\"stage\":" + json_quote(p.stage) + ",\"progress\":" + json_f32(p.progress) +
         ",\"message\":" + json_quote(p.message) + "}";
}

std::string to_json(const LauncherUpdatePayload& p) {
  return "{\"stage\":" + json_quote(p.stage) + ",\"progress\":" + json_f32(p.progress) +
         ",\"message\":" + json_quote(p.message) + "}";
}

std::optional<std::uint64_t> parse_part(std::string_view text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && !is_digit(text[start])) ++start;
  while (end > start && !is_digit(text[end - 1])) --end;
  // Just the ends are trimmed: "(12" becomes "12", while "1x2" reaches the parser whole. Text
  // without digits arrives as an empty view.
  return parse_u64_digits(text.substr(start, end - start));
}

std::optional<float> parse_stage_ratio(std::string_view message) {
  std::vector<std::string_view> tokens;
  std::size_t pos = 0;
  std::size_t token_start = 0;
  while (pos < message.size()) {
    // utf8_next moves `pos` past the character, so the end of the token has to be remembered
    // first; a blank may take several bytes.
    const std::size_t before = pos;
    if (is_unicode_whitespace(utf8_next(message, pos))) {
      if (before > token_start) tokens.push_back(message.substr(token_start, before - token_start));
      token_start = pos;
    }
  }
  if (message.size() > token_start) tokens.push_back(message.substr(token_start));

  // Tokens are tried from last to first, and one whose sides don't parse or whose divisor is 0 is
  // passed over: "1/2 5/0" gives 0.5.
  for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
    const std::size_t slash = it->find('/');
    if (slash == std::string_view::npos) continue;
    const auto a = parse_part(it->substr(0, slash));
    const auto b = parse_part(it->substr(slash + 1));
    if (!a || !b || *b == 0) continue;
    const float ratio = static_cast<float>(*a) / static_cast<float>(*b);
    return std::min(1.0F, ratio);
  }
  return std::nullopt;
}

std::optional<float> launch_stage_progress(std::string_view stage, std::string_view message) {
  for (const auto& range : kLaunchStages) {
    if (stage != range.stage) continue;
    const float span = range.end - range.start;
    if (std::fabs(span) < std::numeric_limits<float>::epsilon()) return range.end;
    // A message without a ratio counts as 0 and leaves the stage at its start. "assets" with
    // "12/40" gives 18 + 34 * 0.3 = 28.2.
    const float ratio = parse_stage_ratio(message).value_or(0.0F);
    const float offset = span * ratio;
    return range.start + offset;
  }
  return std::nullopt;
}

void emit_launch_progress(AppHandle& app, std::string_view stage, std::string_view message) {
  const LaunchProgressPayload p{std::string(stage), std::string(message), launch_stage_progress(stage, message)};
  send(app, "launch-progress", to_json(p));
}

void emit_install_progress(AppHandle& app, std::string_view stage, std::optional<float> progress,
                           std::string_view message) {
  const InstallProgressPayload p{std::string(stage), progress, std::string(message)};
  send(app, "install-progress", to_json(p));
}

DownloadProgress install_progress_events(AppHandle& app, std::string_view stage, float start, float end,
                                         std::string_view message) {
  using Clock = std::chrono::steady_clock;
  const float span = end - start;
  bool started = false;
  Clock::time_point last;
  // The callback outlives this call, so it owns copies of the texts; `app` is held by reference
  // and must live as long as the callback. `started` and `last` are the callback's own state,
  // which is why it is mutable.
  return [&app, stage = std::string(stage), message = std::string(message), start, span, started, last](
             std::uint64_t written, std::optional<std::uint64_t> total) mutable {
    if (!started) {
      started = true;
      last = Clock::now();
      emit_install_progress(app, stage, start, message);
    } else if (Clock::now() - last >= kDownloadEventInterval) {
      // The interval counts from the last event sent, and reports in between are dropped, not
      // queued.
      last = Clock::now();
      std::optional<float> value;
      if (total) value = progress_at(start, span, written, *total);
      emit_install_progress(app, stage, value, message);
    }
  };
}

void emit_launcher_update_progress(AppHandle& app, std::string_view stage, std::optional<float> progress,
                                   std::string_view message) {
  const LauncherUpdatePayload p{std::string(stage), progress, std::string(message)};
  send(app, "launcher-update-progress", to_json(p));
}

}  // namespace zl
