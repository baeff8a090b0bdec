/*
 * Connects each command name to a function that decodes its arguments, calls the launcher's
 * modules and answers JSON text. The first step that fails ends the command with its error, so
 * later steps do not run. The functions keep nothing between calls: settings come from the
 * application handle, and the layout is resolved afresh when a command needs it. find_command
 * turns a name into its table row, which also tells the dispatcher where to run the operation.
 */
#include "commands/commands.h"

#include "accounts/auth_token.h"
#include "accounts/device_code.h"
#include "accounts/xbox_chain.h"
#include "app/install_state.h"
#include "app/layout.h"
#include "app/profile.h"
#include "core/net/fetch.h"
#include "core/system/open_url.h"
#include "install/install_base.h"
#include "install/install_health.h"
#include "install/pack_manifest.h"
#include "launch/game/launch_game.h"
#include "launch/running_game.h"
#include "update/simulate_update.h"
#include "update/update_launcher.h"
#include "update/updater_key.h"

namespace zl {
namespace {

using App = std::shared_ptr<AppHandle>;

// The answer of commands with nothing to return. Answers are JSON text, so this is the literal
// null and not an empty string.
const char* const kNull = "null";

Result<std::string> open_url_cmd(const Args& args, const App&) {
  ZL_TRY(const auto url, args.text("url"));
  ZL_TRY_VOID(open_url(url));
  return std::string(kNull);
}

// With several bad arguments, the error names the first in decoding order: url, then timeoutMs,
// then body. The body may be any JSON value, and a missing one is an error.
Result<std::string> post_json_cmd(const Args& args, const App& app) {
  ZL_TRY(const auto url, args.text("url"));
  ZL_TRY(const auto timeout_ms, args.u64("timeoutMs"));
  ZL_TRY(const auto body, args.value("body"));
  ZL_TRY(const auto answer, post_json(http_trust(app->settings()), url, timeout_ms, body));
  return write_json(answer);
}

Result<std::string> fetch_json_cmd(const Args& args, const App& app) {
  ZL_TRY(const auto url, args.text("url"));
  ZL_TRY(const auto timeout_ms, args.u64("timeoutMs"));
  ZL_TRY(const auto answer, fetch_json(http_trust(app->settings()), url, timeout_ms));
  return write_json(answer);
}

Result<std::string> fetch_image_data_url_cmd(const Args& args, const App& app) {
  ZL_TRY(const auto url, args.text("url"));
  ZL_TRY(const auto timeout_ms, args.u64("timeoutMs"));
  ZL_TRY(const auto answer, fetch_image_data_url(http_trust(app->settings()), url, timeout_ms));
  // The fetched answer is a bare string, so it has to be quoted and escaped to become JSON text.
  return json_quote(answer);
}

// The boolean tells the page what close_game reported; a failure of the call goes out as an error,
// not as false.
Result<std::string> close_game_cmd(const Args&, const App&) {
  ZL_TRY(const bool closed, close_game());
  return std::string(closed ? "true" : "false");
}

Result<std::string> launch_game_cmd(const Args&, const App& app) {
  // The shared pointer itself is passed, where other operations pass a plain reference, so the
  // callee can share ownership of the handle.
  ZL_TRY_VOID(launch_game_blocking(app, resolve_layout(*app)));
  return std::string(kNull);
}

Result<std::string> send_report_cmd(const Args&, const App&) { return std::string(kNull); }

// A profile that cannot be read still answers, with the offline default from get_profile; an
// unresolved layout is what makes this fail.
Result<std::string> get_profile_cmd(const Args&, const App& app) {
  ZL_TRY(const Layout layout, resolve_layout(*app));
  ZL_TRY(const auto profile, get_profile(layout));
  return to_json(profile);
}

// The record is decoded before anything touches the disk, so a malformed profile leaves the stored
// one alone. The given profile is written as it stands, without merging in the old one: a field
// the page leaves out is not kept from the file.
Result<std::string> save_profile_cmd(const Args& args, const App& app) {
  ZL_TRY(const auto profile, args.record("profile", launcher_profile_def()));
  ZL_TRY(const Layout layout, resolve_layout(*app));
  ZL_TRY_VOID(save_profile(layout, profile));
  return std::string(kNull);
}

Result<std::string> get_install_state_cmd(const Args&, const App& app) {
  ZL_TRY(const Layout layout, resolve_layout(*app));
  ZL_TRY(const auto state, get_install_state(layout));
  return to_json(state);
}

// forceClean has to be sent as a boolean, since a missing key is an error and does not count as
// false. The answer is the state after the installation, so it goes out only when the work ends;
// the table runs this on a worker to leave the calling thread free.
Result<std::string> install_base_cmd(const Args& args, const App& app) {
  ZL_TRY(const auto manifest, args.record("manifest", pack_manifest_def()));
  ZL_TRY(const bool force_clean, args.boolean("forceClean"));
  ZL_TRY(const Layout layout, resolve_layout(*app));
  ZL_TRY(const auto state, install_base_blocking(*app, layout, system_temp_dir(), manifest, force_clean));
  return to_json(state);
}

// Takes the same manifest record as install_base, but runs on the calling thread, which is held
// until the check is done.
Result<std::string> check_install_health_cmd(const Args& args, const App& app) {
  ZL_TRY(const auto manifest, args.record("manifest", pack_manifest_def()));
  ZL_TRY(const Layout layout, resolve_layout(*app));
  ZL_TRY(const auto health, check_install_health(layout, manifest));
  return to_json(health);
}

Result<std::string> updater_configured_cmd(const Args&, const App& app) {
  return std::string(updater_configured(app->settings().updaterPubkey) ? "true" : "false");
}

Result<std::string> update_launcher_cmd(const Args&, const App& app) {
  // The temporary folder is handed over as a Result, not unwrapped here, so update_launcher
  // receives a failed lookup and decides when to report it.
  ZL_TRY(const auto result, update_launcher(*app, update_temp_dir()));
  return to_json(result);
}

// Nobody receives this return value: the table marks the command as not awaited, so the dispatcher
// has answered null before the operation runs.
Result<std::string> simulate_launcher_update_cmd(const Args&, const App& app) {
  simulate_launcher_update(*app);
  return std::string(kNull);
}

// Both texts are decoded before the layout is resolved, so a call lacking its token ends before
// write_auth_token is reached.
Result<std::string> write_auth_token_cmd(const Args& args, const App& app) {
  ZL_TRY(const std::string username, args.text("username"));
  ZL_TRY(const std::string token, args.text("token"));
  ZL_TRY(const Layout layout, resolve_layout(*app));
  ZL_TRY_VOID(write_auth_token(layout, username, token));
  return std::string(kNull);
}

// Needs only settings and the client id, so a sign-in can start without an install layout.
Result<std::string> start_premium_login_cmd(const Args& args, const App& app) {
  ZL_TRY(const std::string client_id, args.text("clientId"));
  ZL_TRY(const auto code, start_premium_login(app->settings(), client_id));
  return to_json(code);
}

// The device code, interval and lifetime arrive as arguments, because no sign-in state is kept
// here between the two commands.
Result<std::string> finish_premium_login_cmd(const Args& args, const App& app) {
  ZL_TRY(const std::string client_id, args.text("clientId"));
  ZL_TRY(const std::string device_code, args.text("deviceCode"));
  ZL_TRY(const std::uint64_t interval, args.u64("interval"));
  ZL_TRY(const std::uint64_t expires_in, args.u64("expiresIn"));
  // Must stay a Result: ZL_TRY here would end the sign-in before its requests are made.
  const Result<Layout> layout = resolve_layout(*app);
  ZL_TRY(const auto profile, finish_premium_login(*app, layout, client_id, device_code, interval, expires_in));
  return to_json(profile);
}

// The eighteen commands. Arguments are decoded inside each operation in the order listed there. A
// command that needs the install's layout resolves it once its arguments are decoded; the launch and
// the end of the sign-in report an unresolved layout where they first need it (after the launch's
// first event, after the sign-in's requests), the others at once.
const CommandDef kCommands[] = {
    {"open_url", Runs::Inline, open_url_cmd},
    {"post_json", Runs::Inline, post_json_cmd},
    {"close_game", Runs::Inline, close_game_cmd},
    {"fetch_json", Runs::Inline, fetch_json_cmd},
    {"launch_game", Runs::Task, launch_game_cmd},
    {"send_report", Runs::Inline, send_report_cmd},
    {"get_profile", Runs::Inline, get_profile_cmd},
    {"save_profile", Runs::Inline, save_profile_cmd},
    {"install_base", Runs::Task, install_base_cmd},
    {"update_launcher", Runs::Task, update_launcher_cmd},
    {"write_auth_token", Runs::Inline, write_auth_token_cmd},
    {"get_install_state", Runs::Inline, get_install_state_cmd},
    {"updater_configured", Runs::Inline, updater_configured_cmd},
    {"start_premium_login", Runs::Inline, start_premium_login_cmd},
    {"fetch_image_data_url", Runs::Inline, fetch_image_data_url_cmd},
    {"check_install_health", Runs::Inline, check_install_health_cmd},
    {"finish_premium_login", Runs::Task, finish_premium_login_cmd},
    {"simulate_launcher_update", Runs::TaskNotAwaited, simulate_launcher_update_cmd},
};

}  // namespace

// The span views the static table, so it stays valid for the program's life. Rows with a null
// operation are included, unlike in find_command.
std::span<const CommandDef> command_table() { return kCommands; }

// Names are compared exactly, including case. A row without an operation is answered like an
// unknown name, so callers can call `op` unchecked. The pointer leads into the static table and
// can be kept by a worker thread.
const CommandDef* find_command(const std::string& name) {
  for (const auto& c : kCommands) {
    if (name == c.name) return c.op != nullptr ? &c : nullptr;
  }
  return nullptr;
}

}  // namespace zl
