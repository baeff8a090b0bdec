/*
 * Builds the table of what the page may ask of the shell, as a chain of names. The one capability
 * gives the window "main" two top-level permissions; each names a set that lists further sets, and
 * the sets at the end of the chain list commands. For example, "core:default" leads to
 * "core:path:default", and that to "path:join". The links are plain text, so an identifier has to
 * be spelled the same where it is listed and where its set is defined.
 */
#include "config/capabilities.h"

namespace zl {
namespace {

// Writes the module's name into both spellings: "path" with "join" gives the identifier
// "core:path:default" and the command "path:join". The "core:" prefix belongs to the identifier
// only, so callers pass bare module and command names.
PermissionSet module_default(const std::string& module, const std::vector<std::string>& names) {
  PermissionSet set{"core:" + module + ":default", {}, {}};
  for (const auto& n : names) set.commands.push_back(module + ":" + n);
  return set;
}

// Makes a set that holds a single command. Both texts are passed whole because they differ in more
// than a prefix: "updater:allow-download-and-install" has hyphens where
// "updater:download_and_install" has underscores.
PermissionSet allowance(const std::string& identifier, const std::string& command) {
  return PermissionSet{identifier, {}, {command}};
}

}  // namespace

SecurityConfig security_config() {
  SecurityConfig s;
  // The window is listed by its label, the same "main" that main_window_config sets, so the two
  // have to change together. The false keeps the grant to local pages.
  s.capabilities.push_back(Capability{"main-window", {"main"}, false, {"core:default", "updater:default"}});

  // This set holds no commands of its own. Each module listed here has its module_default entry
  // below; a new module needs both, since an entry below that is not listed here is not reached
  // from the capability.
  s.permissionSets.push_back(PermissionSet{
      "core:default",
      {"core:app:default", "core:event:default", "core:image:default", "core:menu:default", "core:path:default",
       "core:resources:default", "core:tray:default", "core:webview:default", "core:window:default"},
      {}});
  s.permissionSets.push_back(module_default("app", {"bundle_type", "identifier", "name", "register_listener",
                                                    "remove_listener", "version", "shell_version"}));
  s.permissionSets.push_back(module_default("event", {"emit", "emit_to", "listen", "unlisten"}));
  s.permissionSets.push_back(module_default("image", {"from_bytes", "from_path", "new", "rgba", "size"}));
  // Unlike the window set further down, this one also grants commands that change things, such as
  // "append", "remove" and "set_text".
  s.permissionSets.push_back(module_default("menu", {"append",
                                                     "create_default",
                                                     "get",
                                                     "insert",
                                                     "is_checked",
                                                     "is_enabled",
                                                     "items",
                                                     "new",
                                                     "popup",
                                                     "prepend",
                                                     "remove",
                                                     "remove_at",
                                                     "set_accelerator",
                                                     "set_as_app_menu",
                                                     "set_as_help_menu_for_nsapp",
                                                     "set_as_window_menu",
                                                     "set_as_windows_menu_for_nsapp",
                                                     "set_checked",
                                                     "set_enabled",
                                                     "set_icon",
                                                     "set_text",
                                                     "text"}));
  s.permissionSets.push_back(module_default(
      "path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}));
  s.permissionSets.push_back(module_default("resources", {"close"}));
  s.permissionSets.push_back(module_default(
      "tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
               "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}));
  s.permissionSets.push_back(
      module_default("webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}));
  // Queries only (and the maximize toggle): the page reads the window's state but cannot change it.
  s.permissionSets.push_back(module_default("window", {"available_monitors",
                                                       "current_monitor",
                                                       "cursor_position",
                                                       "get_all_windows",
                                                       "inner_position",
                                                       "inner_size",
                                                       "internal_toggle_maximize",
                                                       "is_always_on_top",
                                                       "is_closable",
                                                       "is_decorated",
                                                       "is_enabled",
                                                       "is_focused",
                                                       "is_fullscreen",
                                                       "is_maximizable",
                                                       "is_maximized",
                                                       "is_minimizable",
                                                       "is_minimized",
                                                       "is_resizable",
                                                       "is_visible",
                                                       "monitor_from_point",
                                                       "outer_position",
                                                       "outer_size",
                                                       "primary_monitor",
                                                       "scale_factor",
                                                       "theme",
                                                       "title"}));

  // The updater is not under "core:default", so the capability names this set directly. It lists
  // one permission for each command rather than the commands themselves, so a capability could
  // name "updater:allow-check" alone and leave out downloading and installing.
  s.permissionSets.push_back(PermissionSet{
      "updater:default",
      {"updater:allow-check", "updater:allow-download", "updater:allow-install", "updater:allow-download-and-install"},
      {}});
  // These four complete the chain from "updater:default": each identifier repeats one of its
  // entries and leads to exactly one command.
  s.permissionSets.push_back(allowance("updater:allow-check", "updater:check"));
  s.permissionSets.push_back(allowance("updater:allow-download", "updater:download"));
  s.permissionSets.push_back(allowance("updater:allow-install", "updater:install"));
  s.permissionSets.push_back(allowance("updater:allow-download-and-install", "updater:download_and_install"));
  return s;
}

}  // namespace zl
