// The install directory as the commands resolve it: the writers create it for its owner alone, and
// where there is none each command that needs it answers "unknown path" at its own point.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "support/fake_settings.h"
#include "support/headless_app.h"
#include "support/run_capture.h"
#include "support/temp_dir.h"
#include "support/temp_home.h"

namespace zl {
namespace {

TEST(InstallDirectory, CreatedOwnerOnlyByEveryWriterEvenUnderAnOpenMask) {
  const struct {
    const char* command;
    const char* args;
  } cases[] = {
      {"save_profile", R"({"profile":{"mode":"offline"}})"},
      {"write_auth_token", R"({"username":"Alex","token":"t"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    test::TempHome home;
    const mode_t old_mask = ::umask(0);
    auto app = std::make_shared<test::HeadlessApp>();
    std::optional<Result<std::string>> answer;
    const bool handled =
        dispatch(c.command, *parse_json(c.args), app, [&](const Result<std::string>& r) { answer = r; });
    ::umask(old_mask);
    ASSERT_TRUE(handled);
    ASSERT_TRUE(answer && answer->ok()) << (answer ? answer->error() : "no answer");
    EXPECT_EQ(test::file_mode(home.install_dir()), 0700U);
  }
}

// zelto-invoke where no application-data directory exists: HOME and XDG_DATA_HOME unset, and a user
// database (read from files alone) without an entry for the user it runs as.
class WithoutHome {
 public:
  WithoutHome() {
    std::ofstream(dir_ / "passwd") << "someone:x:4242:4242::/home/someone:/bin/sh\n";
    std::ofstream(dir_ / "nsswitch.conf") << "passwd: files\ngroup: files\n";
  }

  // All it printed; nothing where this system allows no private mount namespace.
  std::optional<std::string> invoke(const std::filesystem::path& settings, const std::vector<std::string>& call) const {
    std::vector<std::string> argv = {"/usr/bin/env",    "-u",         "HOME",           "-u", "XDG_DATA_HOME",
                                     ZELTO_INVOKE_PATH, "--settings", settings.string()};
    argv.insert(argv.end(), call.begin(), call.end());
    const auto run =
        test::run_with_mounts({{dir_ / "passwd", "/etc/passwd"}, {dir_ / "nsswitch.conf", "/etc/nsswitch.conf"}}, argv);
    if (!run) return std::nullopt;
    EXPECT_EQ(run->exit_code, 0);
    return run->out;
  }

 private:
  test::ScratchDir dir_;
};

std::string err(const std::string& text) { return "{\"err\":" + json_quote(text) + "}\n"; }

// The sign-in's services, each answering at once.
const char* const kChain[] = {"/oauth20_token.srf", "/user/authenticate", "/xsts/authorize",
                              "/authentication/login_with_xbox", "/minecraft/profile"};

void route_chain(test::FakeServer& server) {
  server.route(kChain[0], test::FakeReply::text(200, "access_token=msa-token&expires_in=3600",
                                                "application/x-www-form-urlencoded"));
  server.route(kChain[1], test::FakeReply::json(200, R"({"Token":"xbl","DisplayClaims":{"xui":[{"uhs":"h"}]}})"));
  server.route(kChain[2], test::FakeReply::json(200, R"({"Token":"xsts","DisplayClaims":{"xui":[{"uhs":"h"}]}})"));
  server.route(kChain[3], test::FakeReply::json(200, R"({"access_token":"mc-token"})"));
  server.route(kChain[4], test::FakeReply::json(200, R"({"id":"0123abcd","name":"Alex"})"));
}

// Each command that needs the install directory decodes its arguments first; the launch fails after
// its first event, the end of the sign-in after all its requests (and through its masking of what
// it was sent), every other one before anything else.
TEST(InstallDirectory, UnknownPathAtItsPlaceInEachCommand) {
  const std::string unknown = err("unknown path");
  const std::string invalid = "invalid args `";
  const struct {
    const char* what;
    std::vector<std::string> call;
    std::string out;  // everything zelto-invoke prints: events, then the answer
    bool chain_ran;   // every service of the sign-in was asked once; otherwise none was
  } cases[] = {
      {"get_profile", {"get_profile"}, unknown, false},
      {"get_install_state", {"get_install_state"}, unknown, false},
      {"save_profile, arguments first",
       {"save_profile", R"({"profile":1})"},
       err(invalid + "profile` for command `save_profile`: invalid type: integer `1`, expected struct LauncherProfile"),
       false},
      {"save_profile", {"save_profile", R"({"profile":{"mode":"offline"}})"}, unknown, false},
      {"write_auth_token, arguments first",
       {"write_auth_token", R"({"username":"Alex"})"},
       err(invalid + "token` for command `write_auth_token`: command write_auth_token missing required key token"),
       false},
      {"write_auth_token", {"write_auth_token", R"({"username":"Alex","token":"t"})"}, unknown, false},
      {"check_install_health, arguments first",
       {"check_install_health", "{}"},
       err(invalid +
           "manifest` for command `check_install_health`: command check_install_health missing required key manifest"),
       false},
      {"check_install_health", {"check_install_health", R"({"manifest":{"version":"1.0"}})"}, unknown, false},
      {"install_base, arguments first",
       {"install_base", R"({"manifest":{"version":"1.0"}})"},
       err(invalid + "forceClean` for command `install_base`: command install_base missing required key forceClean"),
       false},
      {"install_base, before any event",
       {"install_base", R"({"manifest":{"version":"1.0"},"forceClean":true})"},
       unknown,
       false},
      {"launch_game, after its first event",
       {"launch_game"},
       R"({"event":"launch-progress","payload":{"stage":"start","message":"Preparando inicio","progress":0.0}})"
       "\n" +
           unknown,
       false},
      {"finish_premium_login, arguments first",
       {"finish_premium_login", R"({"clientId":"c","deviceCode":"dc","interval":5})"},
       err(invalid + "expiresIn` for command `finish_premium_login`: command finish_premium_login missing required key "
                     "expiresIn"),
       false},
      {"finish_premium_login, after the requests",
       {"finish_premium_login", R"({"clientId":"c","deviceCode":"dc","interval":5,"expiresIn":900})"},
       unknown,
       true},
      {"finish_premium_login, masked as its failures are",
       {"finish_premium_login", R"({"clientId":"c","deviceCode":"own path","interval":5,"expiresIn":900})"},
       err("unkn***"),
       true},
  };
  const WithoutHome without_home;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakeServer server;
    route_chain(server);
    const test::ScratchDir dir;
    test::write_settings_file(dir / "settings.json", test::fake_settings(server));
    const auto out = without_home.invoke(dir / "settings.json", c.call);
    if (!out) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(*out, c.out);
    for (const char* path : kChain) EXPECT_EQ(server.count(path), c.chain_ran ? 1 : 0) << path;
  }
}

}  // namespace
}  // namespace zl
