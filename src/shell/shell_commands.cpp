/*
 * Finds and runs the commands a page sends to the shell. is_shell_command decides by module name
 * alone, and run_shell_command then checks the permission, looks for the command in the four
 * module tables and last in the unsupported list. The tables hold plain function pointers, which
 * receive the call through a CommandContext. shell_command_names merges the tables and the
 * unsupported names into one list.
 */
#include "shell/shell_commands.h"

#include <algorithm>
#include <array>

#include "core/json/json.h"

namespace zl::shell {
namespace {

// Granted to the page, but with nothing behind them on this platform.
constexpr std::string_view kUnsupported[] = {
    "app:register_listener",
    "app:remove_listener",
    "image:from_bytes",
    "image:from_path",
    "image:new",
    "image:rgba",
    "image:size",
    "menu:append",
    "menu:create_default",
    "menu:get",
    "menu:insert",
    "menu:is_checked",
    "menu:is_enabled",
    "menu:items",
    "menu:new",
    "menu:popup",
    "menu:prepend",
    "menu:remove",
    "menu:remove_at",
    "menu:set_accelerator",
    "menu:set_as_app_menu",
    "menu:set_as_help_menu_for_nsapp",
    "menu:set_as_window_menu",
    "menu:set_as_windows_menu_for_nsapp",
    "menu:set_checked",
    "menu:set_enabled",
    "menu:set_icon",
    "menu:set_text",
    "menu:text",
    "resources:close",
    "tray:get_by_id",
    "tray:new",
    "tray:remove_by_id",
    "tray:set_icon",
    "tray:set_icon_as_template",
    "tray:set_menu",
    "tray:set_show_menu_on_left_click",
    "tray:set_temp_dir_path",
    "tray:set_title",
    "tray:set_tooltip",
    "tray:set_visible",
    "updater:download",
    "updater:download_and_install",
    "updater:install",
};

// Includes modules with no table of their own, such as menu, so that their commands reach the "not
// supported" answer.
const char* const kModules[] = {"app",       "event", "image",   "menu",    "path",
                                "resources", "tray",  "updater", "webview", "window"};

std::array<std::span<const ShellCommand>, 4> command_tables() {
  return {app_commands(), event_commands(), window_commands(), path_commands()};
}

ShellOp find_op(const std::string& command) {
  for (const auto table : command_tables()) {
    for (const auto& c : table) {
      if (c.name == command) return c.op;
    }
  }
  return nullptr;
}

// Keeps the colon: "path:join" gives "path:". A name without a colon gives an empty text, since
// npos + 1 wraps to 0.
std::string_view module_of(std::string_view name) { return name.substr(0, name.find(':') + 1); }

}  // namespace

std::vector<std::string_view> shell_command_names() {
  std::vector<std::string_view> names;
  for (const auto table : command_tables()) {
    for (const auto& c : table) names.push_back(c.name);
  }
  // Each unsupported name goes before the first of its module's names that sorts after it, or
  // after its module's last.
  for (const std::string_view u : kUnsupported) {
    // Stays at the end if the module has no name in the list yet. That name then counts for the
    // next one: once image:from_bytes is in, image:from_path lands right after it.
    auto at = names.end();
    for (auto it = names.begin(); it != names.end(); ++it) {
      if (module_of(*it) != module_of(u)) continue;
      if (*it > u) {
        at = it;
        break;
      }
      at = it + 1;
    }
    // Inserting can invalidate iterators, so the search starts afresh for the next name.
    names.insert(at, u);
  }
  return names;
}

// Does not look at the part after the colon: path:nothing is accepted here and turned down later
// by run_shell_command.
bool is_shell_command(const ShellCore& core, const std::string& command) {
  const std::size_t colon = command.find(':');
  if (colon == std::string::npos) return false;
  const std::string module = command.substr(0, colon);
  if (module == "updater" && !core.updater) return false;
  for (const char* m : kModules) {
    if (module == m) return true;
  }
  return false;
}

Result<WindowState*> target_window(const CommandContext& ctx) {
  // A missing label means the calling window, but a label that matches no window is an error and
  // does not fall back to the caller.
  if (!ctx.raw.is_object() || !ctx.raw.contains("label")) return &ctx.caller;
  ZL_TRY(const std::string label, ctx.args.text("label"));
  WindowState* w = find_window(ctx.core, label);
  if (w == nullptr) return fail("window \"" + label + "\" not found");
  return w;
}

Result<std::string> run_shell_command(ShellCore& core, WindowState& caller, bool local_page, const std::string& command,
                                      const InvokePayload& payload) {
  // Comes before the lookup, so a command that is not granted gets the refusal whether it exists
  // or not.
  ZL_TRY_VOID(check_command(core.grants, caller.config->label, local_page, command));
  if (const ShellOp op = find_op(command)) {
    // Static, because `raw` is a reference and needs a null value to refer to when the payload is
    // not JSON.
    static const Json kNone;
    const Json& raw = std::holds_alternative<Json>(payload) ? std::get<Json>(payload) : kNone;
    const Args args(command, payload);
    // The context holds only references, some to locals of this function, so a command must copy
    // what it needs after it returns.
    return op(CommandContext{core, caller, raw, args});
  }
  if (std::ranges::find(kUnsupported, command) != std::end(kUnsupported)) {
    return fail(command + " is not supported on this platform");
  }
  return fail(command_not_found_text(command));
}

}  // namespace zl::shell
