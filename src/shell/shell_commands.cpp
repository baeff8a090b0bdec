#include "shell/shell_commands.h"

#include "core/json/json.h"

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

Result<std::string> event_listen(const CommandContext& c) {
  ZL_TRY(const std::string event, c.args.text("event"));
  ZL_TRY(const std::uint64_t handler, c.args.u64("handler"));
  if (event.empty()) return fail("event name must not be empty");
  c.caller.listeners[event].insert(handler);
  return std::to_string(handler);
}

Result<std::string> event_unlisten(const CommandContext& c) {
  ZL_TRY(const std::string event, c.args.text("event"));
  ZL_TRY(const std::uint64_t id, c.args.u64("eventId"));
  const auto it = c.caller.listeners.find(event);
  if (it != c.caller.listeners.end()) it->second.erase(id);
  return std::string("null");
}

Result<Json> optional_payload(const CommandContext& c) {
  if (!c.raw.is_object() || !c.raw.contains("payload")) return Json(nullptr);
  return c.args.value("payload");
}

Result<std::string> event_emit(const CommandContext& c) {
  ZL_TRY(const std::string event, c.args.text("event"));
  ZL_TRY(const Json payload, optional_payload(c));
  deliver_event(c.core, event, write_json(payload));
  return std::string("null");
}

Result<std::string> event_emit_to(const CommandContext& c) {
  ZL_TRY(const Json target, c.args.value("target"));
  ZL_TRY(const std::string event, c.args.text("event"));
  ZL_TRY(const Json payload, optional_payload(c));
  std::string label;
  if (target.is_string()) {
    label = target.get<std::string>();
  } else if (target.is_object() && target.contains("label") && target["label"].is_string()) {
    label = target["label"].get<std::string>();
  } else {
    return fail("invalid args `target` for command `event:emit_to`: expected a window label");
  }
  deliver_event(c.core, event, write_json(payload), &label);
  return std::string("null");
}

Result<std::string> updater_check(const CommandContext& c) {
  const Json& settings = c.core.config.plugins.contains("updater") ? c.core.config.plugins["updater"] : Json();
  if (!settings.is_object() || !settings.contains("endpoints") || !settings["endpoints"].is_array() ||
      settings["endpoints"].empty()) {
    return fail("Updater does not have any endpoints set.");
  }
  // Only the program's own self-update talks to an endpoint; none is configured for the shell.
  return fail("updater:check is not supported on this platform");
}

#define ZL_WINDOW_QUERY(fn, name) \
  Result<std::string> fn(const CommandContext& c) { return window_query(c, name); }
#define ZL_PATH_OP(fn, name) \
  Result<std::string> fn(const CommandContext& c) { return path_command(c, name); }

ZL_WINDOW_QUERY(w_available_monitors, "available_monitors")
ZL_WINDOW_QUERY(w_current_monitor, "current_monitor")
ZL_WINDOW_QUERY(w_cursor_position, "cursor_position")
ZL_WINDOW_QUERY(w_get_all_windows, "get_all_windows")
ZL_WINDOW_QUERY(w_inner_position, "inner_position")
ZL_WINDOW_QUERY(w_inner_size, "inner_size")
ZL_WINDOW_QUERY(w_toggle_maximize, "internal_toggle_maximize")
ZL_WINDOW_QUERY(w_is_always_on_top, "is_always_on_top")
ZL_WINDOW_QUERY(w_is_closable, "is_closable")
ZL_WINDOW_QUERY(w_is_decorated, "is_decorated")
ZL_WINDOW_QUERY(w_is_enabled, "is_enabled")
ZL_WINDOW_QUERY(w_is_focused, "is_focused")
ZL_WINDOW_QUERY(w_is_fullscreen, "is_fullscreen")
ZL_WINDOW_QUERY(w_is_maximizable, "is_maximizable")
ZL_WINDOW_QUERY(w_is_maximized, "is_maximized")
ZL_WINDOW_QUERY(w_is_minimizable, "is_minimizable")
ZL_WINDOW_QUERY(w_is_minimized, "is_minimized")
ZL_WINDOW_QUERY(w_is_resizable, "is_resizable")
ZL_WINDOW_QUERY(w_is_visible, "is_visible")
ZL_WINDOW_QUERY(w_monitor_from_point, "monitor_from_point")
ZL_WINDOW_QUERY(w_outer_position, "outer_position")
ZL_WINDOW_QUERY(w_outer_size, "outer_size")
ZL_WINDOW_QUERY(w_primary_monitor, "primary_monitor")
ZL_WINDOW_QUERY(w_scale_factor, "scale_factor")
ZL_WINDOW_QUERY(w_theme, "theme")
ZL_WINDOW_QUERY(w_title, "title")
ZL_WINDOW_QUERY(v_get_all_webviews, "get_all_webviews")
ZL_WINDOW_QUERY(v_toggle_devtools, "internal_toggle_devtools")
ZL_WINDOW_QUERY(v_webview_position, "webview_position")
ZL_WINDOW_QUERY(v_webview_size, "webview_size")
ZL_PATH_OP(p_basename, "basename")
ZL_PATH_OP(p_dirname, "dirname")
ZL_PATH_OP(p_extname, "extname")
ZL_PATH_OP(p_is_absolute, "is_absolute")
ZL_PATH_OP(p_join, "join")
ZL_PATH_OP(p_normalize, "normalize")
ZL_PATH_OP(p_resolve, "resolve")
ZL_PATH_OP(p_resolve_directory, "resolve_directory")

#undef ZL_WINDOW_QUERY
#undef ZL_PATH_OP

const ShellCommand kCommands[] = {
    {"app", "bundle_type", app_bundle_type},
    {"app", "identifier", app_identifier},
    {"app", "name", app_name},
    {"app", "register_listener", nullptr},
    {"app", "remove_listener", nullptr},
    {"app", "version", app_version},
    {"app", "shell_version", app_shell_version},
    {"event", "emit", event_emit},
    {"event", "emit_to", event_emit_to},
    {"event", "listen", event_listen},
    {"event", "unlisten", event_unlisten},
    {"image", "from_bytes", nullptr},
    {"image", "from_path", nullptr},
    {"image", "new", nullptr},
    {"image", "rgba", nullptr},
    {"image", "size", nullptr},
    {"menu", "append", nullptr},
    {"menu", "create_default", nullptr},
    {"menu", "get", nullptr},
    {"menu", "insert", nullptr},
    {"menu", "is_checked", nullptr},
    {"menu", "is_enabled", nullptr},
    {"menu", "items", nullptr},
    {"menu", "new", nullptr},
    {"menu", "popup", nullptr},
    {"menu", "prepend", nullptr},
    {"menu", "remove", nullptr},
    {"menu", "remove_at", nullptr},
    {"menu", "set_accelerator", nullptr},
    {"menu", "set_as_app_menu", nullptr},
    {"menu", "set_as_help_menu_for_nsapp", nullptr},
    {"menu", "set_as_window_menu", nullptr},
    {"menu", "set_as_windows_menu_for_nsapp", nullptr},
    {"menu", "set_checked", nullptr},
    {"menu", "set_enabled", nullptr},
    {"menu", "set_icon", nullptr},
    {"menu", "set_text", nullptr},
    {"menu", "text", nullptr},
    {"path", "basename", p_basename},
    {"path", "dirname", p_dirname},
    {"path", "extname", p_extname},
    {"path", "is_absolute", p_is_absolute},
    {"path", "join", p_join},
    {"path", "normalize", p_normalize},
    {"path", "resolve", p_resolve},
    {"path", "resolve_directory", p_resolve_directory},
    {"resources", "close", nullptr},
    {"tray", "get_by_id", nullptr},
    {"tray", "new", nullptr},
    {"tray", "remove_by_id", nullptr},
    {"tray", "set_icon", nullptr},
    {"tray", "set_icon_as_template", nullptr},
    {"tray", "set_menu", nullptr},
    {"tray", "set_show_menu_on_left_click", nullptr},
    {"tray", "set_temp_dir_path", nullptr},
    {"tray", "set_title", nullptr},
    {"tray", "set_tooltip", nullptr},
    {"tray", "set_visible", nullptr},
    {"updater", "check", updater_check},
    {"updater", "download", nullptr},
    {"updater", "download_and_install", nullptr},
    {"updater", "install", nullptr},
    {"webview", "get_all_webviews", v_get_all_webviews},
    {"webview", "internal_toggle_devtools", v_toggle_devtools},
    {"webview", "webview_position", v_webview_position},
    {"webview", "webview_size", v_webview_size},
    {"window", "available_monitors", w_available_monitors},
    {"window", "current_monitor", w_current_monitor},
    {"window", "cursor_position", w_cursor_position},
    {"window", "get_all_windows", w_get_all_windows},
    {"window", "inner_position", w_inner_position},
    {"window", "inner_size", w_inner_size},
    {"window", "internal_toggle_maximize", w_toggle_maximize},
    {"window", "is_always_on_top", w_is_always_on_top},
    {"window", "is_closable", w_is_closable},
    {"window", "is_decorated", w_is_decorated},
    {"window", "is_enabled", w_is_enabled},
    {"window", "is_focused", w_is_focused},
    {"window", "is_fullscreen", w_is_fullscreen},
    {"window", "is_maximizable", w_is_maximizable},
    {"window", "is_maximized", w_is_maximized},
    {"window", "is_minimizable", w_is_minimizable},
    {"window", "is_minimized", w_is_minimized},
    {"window", "is_resizable", w_is_resizable},
    {"window", "is_visible", w_is_visible},
    {"window", "monitor_from_point", w_monitor_from_point},
    {"window", "outer_position", w_outer_position},
    {"window", "outer_size", w_outer_size},
    {"window", "primary_monitor", w_primary_monitor},
    {"window", "scale_factor", w_scale_factor},
    {"window", "theme", w_theme},
    {"window", "title", w_title},
};

const char* const kModules[] = {"app",       "event", "image",   "menu",    "path",
                                "resources", "tray",  "updater", "webview", "window"};

}  // namespace

std::span<const ShellCommand> shell_commands() { return kCommands; }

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
  if (!ctx.raw.is_object() || !ctx.raw.contains("label")) return &ctx.caller;
  ZL_TRY(const std::string label, ctx.args.text("label"));
  WindowState* w = find_window(ctx.core, label);
  if (w == nullptr) return fail("window \"" + label + "\" not found");
  return w;
}

Result<std::string> run_shell_command(ShellCore& core, WindowState& caller, bool local_page, const std::string& command,
                                      const InvokePayload& payload) {
  ZL_TRY_VOID(check_command(core.grants, caller.config->label, local_page, command));
  const std::size_t colon = command.find(':');
  const std::string module = command.substr(0, colon), name = command.substr(colon + 1);
  for (const auto& c : kCommands) {
    if (module != c.module || name != c.name) continue;
    if (c.op == nullptr) return fail(command + " is not supported on this platform");
    static const Json kNone;
    const Json& raw = std::holds_alternative<Json>(payload) ? std::get<Json>(payload) : kNone;
    const Args args(command, payload);
    return c.op(CommandContext{core, caller, raw, args});
  }
  return fail(command_not_found_text(command));
}

}  // namespace zl::shell
