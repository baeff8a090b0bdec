/*
 * Checks how the security configuration becomes a decision about one command. resolve_grants
 * expands capabilities and their permission sets into command names, granted_commands lists them,
 * and check_command compares a window label, the page's origin and a command with them. The first
 * tests use the application's real configuration, so a change there shows up here; the last builds
 * small ones by hand.
 */
#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <map>

#include "config/capabilities.h"
#include "shell/shell_commands.h"

namespace {

// Throws because a gtest ASSERT cannot be used in a function that returns a value; the exception
// fails the calling test with the resolver's text.
zl::shell::Grants grants() {
  auto g = zl::shell::resolve_grants(zl::security_config());
  if (!g.ok()) throw std::runtime_error(g.error());
  return std::move(g).value();
}

TEST(Permissions, MainWindowGrantResolvesTo92CommandsByModule) {
  const auto all = zl::shell::granted_commands(grants());
  EXPECT_EQ(all.size(), 92u);
  std::map<std::string, int> by_module;
  for (const auto& c : all) ++by_module[c.substr(0, c.find(':'))];
  // The counts add up to 92. Comparing whole maps also catches a module that appears or disappears
  // while the total stays the same.
  const std::map<std::string, int> want = {{"app", 7},     {"event", 4},     {"image", 5}, {"menu", 22},
                                           {"path", 8},    {"resources", 1}, {"tray", 11}, {"updater", 4},
                                           {"webview", 4}, {"window", 26}};
  EXPECT_EQ(by_module, want);
  for (const char* c : {"updater:check", "updater:download_and_install", "window:is_minimized",
                        "window:internal_toggle_maximize", "menu:set_as_windows_menu_for_nsapp", "app:shell_version"}) {
    EXPECT_EQ(all.count(c), 1u) << c;
  }
}

TEST(Permissions, EveryGrantedCommandIsOneTheShellKnows) {
  std::set<std::string> known;
  for (const auto name : zl::shell::shell_command_names()) known.insert(std::string(name));
  // Set equality works both ways: a granted name the shell lacks fails, and so does a shell
  // command that is not granted.
  EXPECT_EQ(known, zl::shell::granted_commands(grants()));
}

TEST(Permissions, Check) {
  struct Case {
    const char* label;
    bool local;
    const char* command;
    const char* refusal;  // nullptr: allowed
  };
  // Names are compared exactly, so a trailing space or a capital letter is enough for a refusal,
  // in the command as in the window label.
  const Case cases[] = {
      {"main", true, "event:listen", nullptr},
      {"main", true, "window:inner_size", nullptr},
      {"main", true, "updater:check", nullptr},
      {"main", true, "window:set_title",
       "command window:set_title not allowed: no capability grants it to window \"main\""},
      {"main", true, "window:close", "command window:close not allowed"},
      {"main", true, "webview:set_webview_size", "command webview:set_webview_size not allowed"},
      {"main", true, "event:listen ", "command event:listen  not allowed"},
      {"main", true, "Event:listen", "command Event:listen not allowed"},
      {"secondary", true, "event:listen",
       "command event:listen not allowed: no capability grants it to window \"secondary\""},
      {"Main", true, "window:inner_size", "window \"Main\""},
      {"main", false, "event:listen",
       "command event:listen not allowed: no capability grants it to a remote page in window \"main\""},
  };
  const auto g = grants();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.command);
    const auto r = zl::shell::check_command(g, c.label, c.local, c.command);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(r.ok()) << r.error();
    } else {
      ASSERT_FALSE(r.ok());
      // A substring search, so a case may give just the part of the message that matters to it.
      EXPECT_NE(r.error().find(c.refusal), std::string::npos) << r.error();
    }
  }
}

TEST(Permissions, UnknownOrCyclicPermissionsDoNotResolve) {
  zl::SecurityConfig unknown;
  unknown.capabilities.push_back({"c", {"main"}, false, {"core:nothing"}});
  const auto a = zl::shell::resolve_grants(unknown);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "capability `c`: unknown permission `core:nothing`");

  zl::SecurityConfig cyclic;
  cyclic.capabilities.push_back({"c", {"main"}, false, {"a"}});
  // Set "a" includes "b" and "b" includes "a"; expansion must end with an error instead of
  // recursing forever.
  cyclic.permissionSets = {{"a", {"b"}, {}}, {"b", {"a"}, {}}};
  EXPECT_FALSE(zl::shell::resolve_grants(cyclic).ok());

  // A set named twice along different branches is no cycle.
  zl::SecurityConfig shared;
  shared.capabilities.push_back({"c", {"main"}, false, {"a", "b"}});
  // "x" is reached through "a" and again through "b", so cycle detection has to look at the
  // current branch and not at every set seen so far. Its command comes out once.
  shared.permissionSets = {{"a", {"x"}, {}}, {"b", {"x"}, {}}, {"x", {}, {"m:one"}}};
  const auto s = zl::shell::resolve_grants(shared);
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(zl::shell::granted_commands(*s), std::set<std::string>{"m:one"});
}

}  // namespace
