// The app and updater modules: what the page may learn about the program.
#include "core/json/json.h"
#include "shell/shell_commands.h"

namespace zl::shell {
namespace {

constexpr const char* kShellVersion = "0.1.0";

Result<std::string> text_answer(const std::string& s) { return write_json(Json(s)); }

Result<std::string> app_version(const CommandContext& c) {
  return text_answer(to_string(c.core.config.identity.version));
}
Result<std::string> app_name(const CommandContext& c) { return text_answer(c.core.config.identity.productName); }
Result<std::string> app_identifier(const CommandContext& c) { return text_answer(c.core.config.identity.identifier); }
Result<std::string> app_shell_version(const CommandContext&) { return text_answer(kShellVersion); }
// The launcher is installed as one bundle folder, the counterpart of an application bundle.
Result<std::string> app_bundle_type(const CommandContext&) { return text_answer("app"); }

Result<std::string> updater_check(const CommandContext& c) {
  const Json& settings = c.core.config.plugins.contains("updater") ? c.core.config.plugins["updater"] : Json();
  if (!settings.is_object() || !settings.contains("endpoints") || !settings["endpoints"].is_array() ||
      settings["endpoints"].empty()) {
    return fail("Updater does not have any endpoints set.");
  }
  // Only the program's own self-update talks to an endpoint; none is configured for the shell.
  return fail("updater:check is not supported on this platform");
}

constexpr ShellCommand kCommands[] = {
    {"app:bundle_type", app_bundle_type}, {"app:identifier", app_identifier},       {"app:name", app_name},
    {"app:version", app_version},         {"app:shell_version", app_shell_version}, {"updater:check", updater_check},
};

}  // namespace

std::span<const ShellCommand> app_commands() { return kCommands; }

}  // namespace zl::shell
