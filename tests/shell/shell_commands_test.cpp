/*
 * Runs shell commands against a core with one window and compares the exact answers. A call passes
 * the permission check first, then the lookup of the command's name, then its arguments, and the
 * tests tell these stages apart by the error text. One table of commands serves two purposes: its
 * answers are checked by running each entry, and its names and order are checked against the list
 * in the page's bridge script. The last test covers the separate question of which names belong to
 * the shell at all.
 */
#include "shell/shell_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/capabilities.h"
#include "core/json/json.h"
#include "shell/bridge_script.h"

namespace {

using zl::Json;

// The shell as a page in its window "main" meets it, without a display: every call below is
// answered before anything would ask GTK.
struct Shell {
  // The window state below points at this member, so a test can change the label after
  // construction and the window sees it. The same pointer means a Shell must stay where it was
  // built.
  zl::WindowConfig main;
  zl::shell::ShellCore core;

  Shell() {
    // These three values come back as the answers of app:name, app:version and app:identifier in
    // the table below.
    core.config.identity.productName = "Probe App";
    core.config.identity.version = zl::parse_semver("1.2.3").value();
    core.config.identity.identifier = "org.example.probe";
    // The real configuration grants to the window "main", which is why the label set below has to
    // be exactly that.
    core.grants = zl::shell::resolve_grants(zl::security_config()).value();
    core.updater = true;
    main.label = "main";
    core.windows.push_back(std::make_unique<zl::shell::WindowState>());
    core.windows.back()->config = &main;
  }

  // The calling window is the one made in the constructor. The arguments must be valid JSON, since
  // the parse result is taken without a check; a false local_page makes the call come from a
  // remote page.
  zl::Result<std::string> call(const std::string& command, const char* args, bool local_page = true) {
    return zl::shell::run_shell_command(core, *core.windows.back(), local_page, command, zl::parse_json(args).value());
  }
};

// The answer when the call succeeds, else "error: " and the rejection text.
std::string shown(const zl::Result<std::string>& r) { return r.ok() ? *r : "error: " + r.error(); }

constexpr const char* kElsewhere = R"({"label":"elsewhere"})";
constexpr const char* kNoWindow = R"(error: window "elsewhere" not found)";

struct Case {
  const char* command;
  const char* args;
  // A successful answer is JSON text, so a string keeps its quotes: app:name gives "Probe App"
  // with them, while event:listen gives the bare handler number 7.
  const char* answer;  // nullptr: "<command> is not supported on this platform"
};

// Every command the page's modules offer, in the order they list them, each with arguments that
// tell its answer apart from its neighbours'. The window's own questions name a window that is not
// there: each one looks for its window before anything else.
const Case kEveryCommand[] = {
    {"app:bundle_type", "{}", R"("app")"},
    {"app:identifier", "{}", R"("org.example.probe")"},
    {"app:name", "{}", R"("Probe App")"},
    {"app:register_listener", "{}", nullptr},
    {"app:remove_listener", "{}", nullptr},
    {"app:version", "{}", R"("1.2.3")"},
    {"app:shell_version", "{}", R"("0.1.0")"},
    {"event:emit", R"({"event":"quiet","payload":{"a":1}})", "null"},
    {"event:emit_to", R"({"event":"quiet","target":5})",
     "error: invalid args `target` for command `event:emit_to`: expected a window label"},
    {"event:listen", R"({"event":"e","handler":7})", "7"},
    {"event:unlisten", R"({"event":"e"})",
     "error: invalid args `eventId` for command `event:unlisten`: command event:unlisten missing required key eventId"},
    {"image:from_bytes", "{}", nullptr},
    {"image:from_path", "{}", nullptr},
    {"image:new", "{}", nullptr},
    {"image:rgba", "{}", nullptr},
    {"image:size", "{}", nullptr},
    {"menu:append", "{}", nullptr},
    {"menu:create_default", "{}", nullptr},
    {"menu:get", "{}", nullptr},
    {"menu:insert", "{}", nullptr},
    {"menu:is_checked", "{}", nullptr},
    {"menu:is_enabled", "{}", nullptr},
    {"menu:items", "{}", nullptr},
    {"menu:new", "{}", nullptr},
    {"menu:popup", "{}", nullptr},
    {"menu:prepend", "{}", nullptr},
    {"menu:remove", "{}", nullptr},
    {"menu:remove_at", "{}", nullptr},
    {"menu:set_accelerator", "{}", nullptr},
    {"menu:set_as_app_menu", "{}", nullptr},
    {"menu:set_as_help_menu_for_nsapp", "{}", nullptr},
    {"menu:set_as_window_menu", "{}", nullptr},
    {"menu:set_as_windows_menu_for_nsapp", "{}", nullptr},
    {"menu:set_checked", "{}", nullptr},
    {"menu:set_enabled", "{}", nullptr},
    {"menu:set_icon", "{}", nullptr},
    {"menu:set_text", "{}", nullptr},
    {"menu:text", "{}", nullptr},
    {"path:basename", R"({"path":"/a/b/c.txt","ext":".txt"})", R"("c")"},
    {"path:dirname", R"({"path":"/a/b/c.txt"})", R"("/a/b")"},
    {"path:extname", R"({"path":"/a/b/c.txt"})", R"(".txt")"},
    {"path:is_absolute", R"({"path":"/a/b/c.txt"})", "true"},
    {"path:join", R"({"paths":["a","b","../c"]})", R"("a/c")"},
    {"path:normalize", R"({"path":"a//b/./c/.."})", R"("a/b")"},
    {"path:resolve", R"({"paths":["/x","y","../z"]})", R"("/x/z")"},
    {"path:resolve_directory", R"({"directory":"nowhere"})", "error: unknown base directory `nowhere`"},
    {"resources:close", "{}", nullptr},
    {"tray:get_by_id", "{}", nullptr},
    {"tray:new", "{}", nullptr},
    {"tray:remove_by_id", "{}", nullptr},
    {"tray:set_icon", "{}", nullptr},
    {"tray:set_icon_as_template", "{}", nullptr},
    {"tray:set_menu", "{}", nullptr},
    {"tray:set_show_menu_on_left_click", "{}", nullptr},
    {"tray:set_temp_dir_path", "{}", nullptr},
    {"tray:set_title", "{}", nullptr},
    {"tray:set_tooltip", "{}", nullptr},
    {"tray:set_visible", "{}", nullptr},
    {"updater:check", "{}", "error: Updater does not have any endpoints set."},
    {"updater:download", "{}", nullptr},
    {"updater:download_and_install", "{}", nullptr},
    {"updater:install", "{}", nullptr},
    {"webview:get_all_webviews", kElsewhere, R"([{"label":"main","windowLabel":"main"}])"},
    {"webview:internal_toggle_devtools", kElsewhere, kNoWindow},
    {"webview:webview_position", kElsewhere, kNoWindow},
    {"webview:webview_size", kElsewhere, kNoWindow},
    {"window:available_monitors", kElsewhere, kNoWindow},
    {"window:current_monitor", kElsewhere, kNoWindow},
    {"window:cursor_position", kElsewhere, kNoWindow},
    {"window:get_all_windows", kElsewhere, R"(["main"])"},
    {"window:inner_position", kElsewhere, kNoWindow},
    {"window:inner_size", kElsewhere, kNoWindow},
    {"window:internal_toggle_maximize", kElsewhere, kNoWindow},
    {"window:is_always_on_top", kElsewhere, kNoWindow},
    {"window:is_closable", kElsewhere, kNoWindow},
    {"window:is_decorated", kElsewhere, kNoWindow},
    {"window:is_enabled", kElsewhere, kNoWindow},
    {"window:is_focused", kElsewhere, kNoWindow},
    {"window:is_fullscreen", kElsewhere, kNoWindow},
    {"window:is_maximizable", kElsewhere, kNoWindow},
    {"window:is_maximized", kElsewhere, kNoWindow},
    {"window:is_minimizable", kElsewhere, kNoWindow},
    {"window:is_minimized", kElsewhere, kNoWindow},
    {"window:is_resizable", kElsewhere, kNoWindow},
    {"window:is_visible", kElsewhere, kNoWindow},
    // The window before the point: `x` is missing as well.
    {"window:monitor_from_point", kElsewhere, kNoWindow},
    {"window:outer_position", kElsewhere, kNoWindow},
    {"window:outer_size", kElsewhere, kNoWindow},
    {"window:primary_monitor", kElsewhere, kNoWindow},
    {"window:scale_factor", kElsewhere, kNoWindow},
    {"window:theme", kElsewhere, kNoWindow},
    {"window:title", kElsewhere, kNoWindow},
};

TEST(ShellCommands, EveryCommandGetsItsOwnAnswer) {
  for (const auto& c : kEveryCommand) {
    SCOPED_TRACE(c.command);
    // A new shell for each command, so that a listener registered by event:listen cannot affect a
    // later entry.
    Shell shell;
    const std::string want = c.answer != nullptr
                                 ? std::string(c.answer)
                                 : "error: " + std::string(c.command) + " is not supported on this platform";
    EXPECT_EQ(shown(shell.call(c.command, c.args)), want);
  }
}

TEST(ShellCommands, ThePageListsEveryCommandInItsModule) {
  Shell shell;
  // The list is cut out of the script's text, between the assignment and the first semicolon that
  // ends a line, and parsed as JSON. The script must therefore write it in that form, with no such
  // line end inside it.
  const std::string script = zl::shell::bridge_script(shell.core, *shell.core.windows.back());
  const std::string from = "const COMMANDS = ";
  const std::size_t start = script.find(from);
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = script.find(";\n", start);
  const Json listed = zl::parse_json(script.substr(start + from.size(), end - start - from.size())).value();

  // Modules are sorted by the map, but the commands within one stay in table order and are
  // compared in that order, so moving a row within its module breaks this test.
  std::map<std::string, std::vector<std::string>> want;
  for (const auto& c : kEveryCommand) {
    const std::string command = c.command;
    // "menu:new" is split at its first colon and adds "new" to the list of "menu".
    want[command.substr(0, command.find(':'))].push_back(command.substr(command.find(':') + 1));
  }
  EXPECT_EQ(listed, Json(want));
}

// A refusal must win over every later error. window:inner_size from a remote page names a window
// that does not exist, yet the answer is the refusal and not that the window was not found.
TEST(ShellCommands, RefusalsComeFirstAndUnknownNamesAreNotFound) {
  struct Refusal {
    const char* command;
    const char* args;
    const char* caller;
    bool local_page;
    const char* answer;
  };
  const Refusal cases[] = {
      // Not granted: refused whatever the arguments.
      {"window:set_title", R"({"title":5})", "main", true,
       R"(command window:set_title not allowed: no capability grants it to window "main")"},
      {"nosuch:thing", "{}", "main", true,
       R"(command nosuch:thing not allowed: no capability grants it to window "main")"},
      // Granted commands, supported, unsupported or broken, refused to another window or a remote page.
      {"path:join", "{}", "secondary", true,
       R"(command path:join not allowed: no capability grants it to window "secondary")"},
      {"menu:new", "{}", "main", false,
       R"(command menu:new not allowed: no capability grants it to a remote page in window "main")"},
      {"window:inner_size", kElsewhere, "main", false,
       R"(command window:inner_size not allowed: no capability grants it to a remote page in window "main")"},
      // Granted and run: the argument error.
      {"path:join", "{}", "main", true,
       "invalid args `paths` for command `path:join`: command path:join missing required key paths"},
      {"path:basename", R"({"ext":5})", "main", true,
       "invalid args `path` for command `path:basename`: command path:basename missing required key path"},
      // Granted here to names the shell does not have.
      {"window:nope", "{}", "main", true, "command window:nope not found"},
      {"path:nope", "{}", "main", true, "command path:nope not found"},
      {"menu:new:x", "{}", "main", true, "command menu:new:x not found"},
      {"window", "{}", "main", true, "command window not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + c.caller);
    Shell shell;
    // Only the caller's label changes; the grants were resolved before and still name "main", so
    // "secondary" holds none.
    shell.main.label = c.caller;
    // Grants four names the shell does not have. Without this they would stop at the permission
    // check and never give the "not found" answer; nosuch:thing is left out and shows exactly
    // that.
    for (auto& cap : shell.core.grants.capabilities)
      cap.commands.insert({"window:nope", "path:nope", "menu:new:x", "window"});
    const auto r = shell.call(c.command, c.args, c.local_page);
    // On failure this prints the answer the command gave when it should have been rejected.
    ASSERT_FALSE(r.ok()) << *r;
    EXPECT_EQ(r.error(), c.answer);
  }
}

// What counts is the module before the colon, not the full name: resources:nope belongs to the
// shell although no such command exists, and is left to fail later.
TEST(ShellCommands, OnlyTheShellsModulesAreItsCommands) {
  struct Name {
    const char* command;
    bool with_updater;
    bool without_updater;
  };
  // The module must match whole and in the same case: "Window:title" and "webviewWindow:x" are not
  // the shell's, nor is a name without a colon or with nothing before it.
  const Name cases[] = {
      {"window:inner_size", true, true}, {"menu:new", true, true},          {"resources:nope", true, true},
      {"updater:check", true, false},    {"updater:nope", true, false},     {"nosuch:thing", false, false},
      {"window", false, false},          {"get_profile", false, false},     {"Window:title", false, false},
      {":title", false, false},          {"webviewWindow:x", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Shell shell;
    EXPECT_EQ(zl::shell::is_shell_command(shell.core, c.command), c.with_updater);
    // Switching the updater off takes away the names of its module, known or not; the other
    // answers stay the same.
    shell.core.updater = false;
    EXPECT_EQ(zl::shell::is_shell_command(shell.core, c.command), c.without_updater);
  }
}

}  // namespace
