// The device-code sign-in and the Xbox Live / XSTS / Minecraft chain against fake services.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>
#include <fstream>
#include <thread>

#include "accounts/auth_token.h"
#include "accounts/device_code.h"
#include "accounts/form.h"
#include "accounts/xbox_chain.h"
#include "app/profile.h"
#include "core/files/fs.h"
#include "core/json/json.h"
#include "support/fake_settings.h"
#include "support/headless_app.h"
#include "support/temp_home.h"
#include "support/temp_layout.h"

namespace zl {
namespace {

using test::FakeReply;
using test::FakeServer;
using namespace std::chrono_literals;

// A clock that only moves when the poller sleeps.
struct FakeClock {
  // Starts at the clock's epoch, so the time the poller sees is exactly the sum of the sleeps
  // recorded so far.
  std::chrono::steady_clock::time_point t{};
  std::vector<long long> sleeps;  // seconds
  // Both lambdas capture this, so the FakeClock must stay alive and at the same address for as
  // long as the PollClock is in use.
  PollClock clock() {
    return PollClock{[this] { return t; },
                     [this](std::chrono::seconds d) {
                       // Recording the wait and moving the time go together: a test can compare
                       // the exact list of waits, and a lifetime of 900 seconds passes without any
                       // real delay.
                       sleeps.push_back(d.count());
                       t += d;
                     }};
  }
};

// The content type says form whatever the body holds. TokenReplyForms sends JSON through it, so
// those cases pass only if the body is read as JSON in spite of the header.
FakeReply form(int status, std::string body) {
  return FakeReply::text(status, std::move(body), "application/x-www-form-urlencoded");
}

// The values return in later checks: msa-token as the poll result and inside the RpsTicket,
// msa-refresh as the stored refresh token, and 3600 as the distance of expiresAt from the current
// time.
const char* const kToken = "access_token=msa-token&refresh_token=msa-refresh&expires_in=3600";

TEST(StartPremiumLogin, PostsTheFormAndAnswersTheRecord) {
  FakeServer server;
  // The reply calls the address verification_url and carries an unknown "extra" object. The record
  // must show the address as verification_uri and drop the extra.
  server.route("/oauth20_connect.srf",
               FakeReply::json(200, R"({"user_code":"ABCD","device_code":"dc","verification_url":"https://v",)"
                                    R"("expires_in":900,"extra":{"x":1}})"));
  auto r = start_premium_login(test::fake_settings(server), "client 1");
  ASSERT_TRUE(r.ok()) << r.error();
  // Fields that the reply left out appear as null instead of vanishing, and the keys follow the
  // record's order: the reply starts with user_code, the record with device_code.
  EXPECT_EQ(to_json(*r),
            R"({"device_code":"dc","user_code":"ABCD","verification_uri":"https://v","verification_uri_complete":null,)"
            R"("expires_in":900,"interval":null,"message":null})");
  const auto req = server.last("/oauth20_connect.srf");
  // The lines below dereference the optional, so the test has to stop here when no request
  // arrived.
  ASSERT_TRUE(req);
  EXPECT_EQ(req->method, "POST");
  EXPECT_EQ(req->header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(req->header("User-Agent"), "Zelto-Launcher/0.0.1");
  EXPECT_EQ(req->body,
            "client_id=client+1&scope=service%3A%3Auser.auth.xboxlive.com%3A%3AMBI_SSL&response_type=device_code");
}

TEST(StartPremiumLogin, Failures) {
  // A failing status is quoted with its body, while a 200 reply that does not fit gives the
  // parser's text. Both spellings of the verification address fill one field, so sending both
  // counts as a duplicate. An array is read by position and needs all 7 elements, and a leading
  // byte order mark is refused, unlike in the token reply of the poller.
  const struct {
    FakeReply reply;
    const char* error;
  } cases[] = {
      {FakeReply::json(400, R"({"error":"invalid_client"})"), R"(HTTP 400 Bad Request: {"error":"invalid_client"})"},
      {FakeReply::text(599, ""), "HTTP 599 <unknown status code>: "},
      {FakeReply::json(200, ""), "EOF while parsing a value at line 1 column 0"},
      {FakeReply::json(200, R"({"device_code":"d","user_code":"u","expires_in":1,"verification_uri":"a",)"
                            R"("verification_url":"b"})"),
       "duplicate field `verification_uri`"},
      {FakeReply::json(200, R"({"device_code":"d","expires_in":1})"), "missing field `user_code`"},
      {FakeReply::json(200, R"(["d","u",null,null])"),
       "invalid length 4, expected struct DeviceCodeResponse with 7 elements"},
      {FakeReply::json(200, "\xEF\xBB\xBF{}"), "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    // A new server for each case keeps the replies and recorded requests of one case out of the
    // next.
    FakeServer server;
    server.route("/oauth20_connect.srf", c.reply);
    auto r = start_premium_login(test::fake_settings(server), "c");
    ASSERT_FALSE(r.ok()) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
}

// One scripted run of the poller. The expected sleeps matter as much as the outcome, because they
// show which wait was in force after each reply.
struct PollCase {
  const char* name;
  // Served in order. The expiry case lists a single pending reply but polls many times, so the
  // last reply has to repeat once the list is used up.
  std::vector<FakeReply> replies;
  // In seconds. The cases with 0 wait 5 seconds, the minimum, while 7 is used as it is.
  std::uint64_t interval;
  std::uint64_t expires_in;
  const char* error;  // nullptr: a token
  std::vector<long long> sleeps;
};

TEST(PollDeviceCode, StateMachine) {
  const FakeReply pending = form(400, "error=authorization_pending&error_description=wait");
  const FakeReply pending_json = FakeReply::json(400, R"({"error":"authorization_pending"})");
  const FakeReply slow = form(400, "error=slow_down");
  const FakeReply token = form(200, kToken);
  // In the first slow_down row the wait starts at 5, the first slow_down makes it 10, the pending
  // reply keeps 10, the second slow_down makes it 15 and the next pending reply keeps that. The
  // largest interval is cut to 9223372036, the whole seconds that fit in a signed 64-bit count of
  // nanoseconds. That wait runs far past the 900-second lifetime and the token is still taken, so
  // the limit must be checked after a pending reply, not between a wait and the next poll.
  const std::vector<PollCase> cases = {
      {"approved at once", {token}, 0, 900, nullptr, {}},
      {"pending twice, then approved", {pending, pending_json, token}, 0, 900, nullptr, {5, 5}},
      {"interval above the minimum", {pending, token}, 7, 900, nullptr, {7}},
      {"pending named only in the body",
       {FakeReply::text(400, "oops authorization_pending oops"), token},
       5,
       900,
       nullptr,
       {5}},
      {"slow_down raises every later wait", {slow, pending, slow, pending, token}, 0, 900, nullptr, {10, 10, 15, 15}},
      {"slow_down in JSON", {FakeReply::json(400, R"({"error":"slow_down"})"), token}, 0, 900, nullptr, {10}},
      // The limit is max(expires_in, 30): pending at 0, 5, ..., 30 polls again; at 35 it gives up.
      {"expiry", {pending}, 0, 10, "Login expirado", {5, 5, 5, 5, 5, 5, 5}},
      // Lifetimes and waits beyond what the clock can measure stand for the longest it can.
      {"expiry beyond the clock's range", {pending, pending, token}, 0, 9300000000, nullptr, {5, 5}},
      {"largest expiry", {pending, token}, 0, UINT64_MAX, nullptr, {5}},
      {"largest interval", {pending, token}, UINT64_MAX, 900, nullptr, {9223372036}},
      {"refused",
       {form(400, "error=access_denied&error_description=The+user+said+no")},
       0,
       900,
       "Login error: access_denied (The user said no)",
       {}},
      {"description only", {form(400, "error_description=gone")}, 0, 900, "Login error:  (gone)", {}},
      {"JSON error",
       {FakeReply::json(400, R"({"error":"expired_token","error_description":"late"})")},
       0,
       900,
       "Login error: expired_token (late)",
       {}},
      {"neither",
       {FakeReply::text(502, "\xEF\xBB\xBF<html>bad gateway</html>")},
       0,
       900,
       "Login error HTTP 502 Bad Gateway: \xEF\xBB\xBF<html>bad gateway</html>",
       {}},
      {"error repeated in the form, read as JSON",
       {form(400, "error=a&error=b")},
       0,
       900,
       "Login error HTTP 400 Bad Request: error=a&error=b",
       {}},
      {"token that is neither form nor JSON",
       {form(200, "\xEF\xBB\xBF\xEF\xBB\xBFhello")},
       0,
       900,
       "Token parse error: missing field `access_token` | body: hello",
       {}},
      {"token with a repeated name and not JSON",
       {form(200, "access_token=a&access_token=b&expires_in=1")},
       0,
       900,
       "Token parse error: missing field `access_token` | body: access_token=***&access_token=***&expires_in=1",
       {}},
      {"unreadable token body",
       {[] {
         // The connection drops after 10 of the 100000 bytes, so the status is 200 but reading the
         // body fails. The expected text shows an empty body, not the ten bytes that came through.
         FakeReply r = form(200, std::string(100000, 'x'));
         r.drop_at = 10;
         return r;
       }()},
       0,
       900,
       "Token parse error: missing field `access_token` | body: ",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    server.route("/oauth20_token.srf", c.replies);
    // Made anew for each case, so neither elapsed time nor recorded sleeps carry over.
    FakeClock fake;
    // The space in "dev code" shows that the device code is form-escaped: the request body below
    // has dev+code.
    auto r = poll_device_code(test::fake_settings(server), "cid", "dev code", c.interval, c.expires_in, fake.clock());
    if (c.error == nullptr) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r->access_token, "msa-token");
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
    }
    // Compared after failures as well: a refusal has to end the poll at once, with an empty list
    // of waits.
    EXPECT_EQ(fake.sleeps, c.sleeps);
    const auto req = server.last("/oauth20_token.srf");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->body, "client_id=cid&grant_type=device_code&device_code=dev+code");
  }
}

TEST(PollDeviceCode, TokenReplyForms) {
  // The first body decodes to "+60", and the plus sign is accepted as part of a whole number. The
  // second has a byte order mark before its JSON, which is skipped. The array is filled by
  // position: access token, refresh token, lifetime. A refresh token that is absent and one that
  // is null both end up as nullopt.
  const struct {
    const char* body;
    std::optional<std::string> refresh;
    std::uint64_t expires;
  } cases[] = {
      {"access_token=t&expires_in=%2B60", std::nullopt, 60},
      {"\xEF\xBB\xBF{\"access_token\":\"t\",\"expires_in\":5,\"refresh_token\":\"r\"}", "r", 5},
      {"[\"t\",null,7]", std::nullopt, 7},
      // A form whose expires_in is no whole number falls back to JSON, which this is not... but an
      // object with the same names is.
      {"{\"access_token\":\"t\",\"expires_in\":9}", std::nullopt, 9},
  };
  for (const auto& c : cases) {
    FakeServer server;
    server.route("/oauth20_token.srf", form(200, c.body));
    FakeClock fake;
    auto r = poll_device_code(test::fake_settings(server), "c", "d", 5, 30, fake.clock());
    ASSERT_TRUE(r.ok()) << c.body << ": " << r.error();
    EXPECT_EQ(r->access_token, "t");
    EXPECT_EQ(r->refresh_token, c.refresh);
    EXPECT_EQ(r->expires_in, c.expires);
  }
}

TEST(PollDeviceCode, RealClockAtAShortScale) {
  FakeServer server;
  server.route("/oauth20_token.srf", {form(400, "error=authorization_pending"), form(200, kToken)});
  // Seconds of the poller are tenths of a second of the wall clock here: the 30-second limit
  // leaves a loaded machine 3 s for the first request, the 5-second wait is half a second.
  static constexpr int kScale = 10;
  const auto origin = std::chrono::steady_clock::now();
  // Stretches the time since origin by kScale: after 0.5 real seconds the poller reads 5 seconds.
  const PollClock scaled{[origin] {
                           return origin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               (std::chrono::steady_clock::now() - origin) * kScale);
                         },
                         [](std::chrono::seconds d) {
                           // The inverse of the clock above: a wait of 5 seconds sleeps 5 * 1000 /
                           // 10 = 500 ms. Both must use the same scale, or waits and limit would
                           // drift apart.
                           std::this_thread::sleep_for(std::chrono::milliseconds(d.count() * 1000 / kScale));
                         }};
  const auto started = std::chrono::steady_clock::now();
  // Interval and lifetime are both 0, so this run depends on the minimums of 5 and 30 seconds.
  auto r = poll_device_code(test::fake_settings(server), "c", "d", 0, 0, scaled);
  ASSERT_TRUE(r.ok()) << r.error();
  // Only a lower bound is checked, because a busy machine may take longer but must not skip the
  // wait.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);
  EXPECT_EQ(server.count("/oauth20_token.srf"), 2);
}

// Routes for a whole successful chain.
void route_services(FakeServer& server, const char* xsts_reply = nullptr) {
  server.route("/oauth20_token.srf", form(200, kToken));
  // This hash differs from the one in the XSTS reply, so the identity token sent later reveals
  // which of the two steps it came from.
  server.route("/user/authenticate",
               FakeReply::json(200, R"({"Token":"xbl-token","DisplayClaims":{"xui":[{"uhs":"hash-xbl"}]}})"));
  server.route(
      "/xsts/authorize",
      FakeReply::json(
          200, xsts_reply ? xsts_reply : R"({"Token":"xsts-token","DisplayClaims":{"xui":[{"uhs":"hash-xsts"}]}})"));
  server.route("/authentication/login_with_xbox", FakeReply::json(200, R"({"access_token":"mc-token","x":1})"));
  server.route("/minecraft/profile", FakeReply::json(200, R"({"id":"0123abcd","name":"Alex","skins":[]})"));
}

// Runs one command through zelto-invoke with settings pointing at `server`; returns all it wrote on
// both streams.
std::string invoke(const test::TempHome& home, const FakeServer& server, const std::string& command,
                   const std::string& args) {
  const auto settings_file = home.path() / "settings.json";
  test::write_settings_file(settings_file, test::fake_settings(server));
  // The single quotes keep the shell from touching the double quotes in the JSON, so args must not
  // contain a single quote itself. Joining the error stream to the output means that a stray
  // message on it breaks the exact comparisons in the callers.
  const std::string cmd = std::string(ZELTO_INVOKE_PATH) + " --settings '" + settings_file.string() + "' " + command +
                          " '" + args + "' 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  char buf[4096];
  std::string out;
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // Commands that answer with "err" come through here too, so a refused command still has to exit
  // with status 0.
  EXPECT_EQ(::pclose(p), 0);
  return out;
}

TEST(SignInCommands, StartAndTokenFileThroughZeltoInvoke) {
  test::TempHome home;
  FakeServer server;
  server.route("/oauth20_connect.srf",
               FakeReply::json(200, R"({"device_code":"dc","user_code":"U","verification_uri":"https://v",)"
                                    R"("expires_in":900,"interval":5,"message":"Go"})"));
  EXPECT_EQ(
      invoke(home, server, "start_premium_login", R"({"clientId":"cid"})"),
      R"({"ok":{"device_code":"dc","user_code":"U","verification_uri":"https://v","verification_uri_complete":null,)"
      R"("expires_in":900,"interval":5,"message":"Go"}})"
      "\n");
  // A wrong type is reported under the argument's JSON name together with the command, in the same
  // one-line envelope as a success.
  EXPECT_EQ(
      invoke(home, server, "start_premium_login", R"({"clientId":5})"),
      R"({"err":"invalid args `clientId` for command `start_premium_login`: invalid type: integer `5`, expected a string"})"
      "\n");
  EXPECT_EQ(invoke(home, server, "write_auth_token", R"({"username":"Alex","token":"t"})"), "{\"ok\":null}\n");
  // The file holds a token, so nobody but its owner may read or write it.
  EXPECT_EQ(test::file_mode(home.install_dir() / "game/config/zelto-auth.json"), 0600U);
  // A whole number written as 5.0 is still a floating point value in JSON, and it is refused
  // rather than converted.
  EXPECT_EQ(
      invoke(home, server, "finish_premium_login", R"({"clientId":"c","deviceCode":"d","interval":5.0,"expiresIn":1})"),
      R"({"err":"invalid args `interval` for command `finish_premium_login`: invalid type: floating point `5.0`, expected u64"})"
      "\n");
}

TEST(FinishPremiumLogin, StoresThePremiumProfileThroughZeltoInvoke) {
  test::TempHome home;
  FakeServer server;
  route_services(server);
  const std::string out = invoke(home, server, "finish_premium_login",
                                 R"({"clientId":"cid","deviceCode":"dc","interval":5,"expiresIn":900})");
  const auto answer = parse_json(out);
  ASSERT_TRUE(answer.ok()) << out;
  const Json& profile = (*answer)["ok"];
  EXPECT_EQ(profile["mode"], "premium");
  EXPECT_EQ(profile["username"], "Alex");
  EXPECT_EQ(profile["uuid"], "0123abcd");
  EXPECT_EQ(profile["accessToken"], "mc-token");
  EXPECT_EQ(profile["refreshToken"], "msa-refresh");
  // The sign-in replies supply neither a device id nor a skin address; both keys must still be
  // present as null.
  EXPECT_TRUE(profile["deviceId"].is_null());
  EXPECT_TRUE(profile["skinUrl"].is_null());
  // Read after the command has finished, so it can only be later than the time used for expiresAt.
  // If the program worked at second 1000 and this reads 1002, expiresAt is 4600 and the accepted
  // range is 4542 to 4602. The 60 seconds allow for a slow run.
  const auto now = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  EXPECT_LE(profile["expiresAt"].get<std::uint64_t>(), now + 3600);
  EXPECT_GE(profile["expiresAt"].get<std::uint64_t>(), now + 3600 - 60);
  EXPECT_EQ(test::file_mode(home.install_dir() / "profile.json"), 0600U);
  // get_profile runs in the test process after the command has ended, so this compares the answer
  // with what was left behind in the home folder.
  EXPECT_EQ(out, "{\"ok\":" + to_json(*get_profile(home.layout())) + "}\n");

  // From here on the requests are checked as a chain in which each carries what the step before
  // returned: msa-token goes into RpsTicket behind "d=", xbl-token into UserTokens, the XSTS hash
  // and token into identityToken, and mc-token into the Authorization header.
  const auto xbl = server.last("/user/authenticate");
  ASSERT_TRUE(xbl);
  EXPECT_EQ(xbl->body,
            R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"d=msa-token","SiteName":"user.auth.xboxlive.com"},)"
            R"("RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})");
  EXPECT_EQ(xbl->header("x-xbl-contract-version"), "1");
  EXPECT_EQ(xbl->header("Accept"), "application/json");
  EXPECT_EQ(xbl->header("Content-Type"), "application/json");
  const auto xsts = server.last("/xsts/authorize");
  EXPECT_EQ(xsts->body, R"({"Properties":{"SandboxId":"RETAIL","UserTokens":["xbl-token"]},)"
                        R"("RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT"})");
  EXPECT_EQ(xsts->header("x-xbl-contract-version"), "1");
  EXPECT_EQ(server.last("/authentication/login_with_xbox")->body,
            R"({"identityToken":"XBL3.0 x=hash-xsts;xsts-token"})");
  EXPECT_EQ(server.last("/minecraft/profile")->header("Authorization"), "Bearer mc-token");
  EXPECT_EQ(server.last("/minecraft/profile")->method, "GET");
}

TEST(FinishPremiumLogin, UserHashFallsBackToXboxLive) {
  // The hash of the XSTS reply is preferred. When it is absent or blank, the one from Xbox Live
  // takes its place. In the last row the XSTS hash is a number, which does not count as a hash,
  // and Xbox Live has none either: the sign-in goes on with nothing between "x=" and the
  // semicolon.
  const struct {
    const char* xsts;
    const char* xbl_uhs;
    const char* identity;
  } cases[] = {
      {R"({"Token":"xsts-token"})", "hash-xbl", R"({"identityToken":"XBL3.0 x=hash-xbl;xsts-token"})"},
      {R"({"Token":"xsts-token","DisplayClaims":{"xui":[{"uhs":""}]}})", "hash-xbl",
       R"({"identityToken":"XBL3.0 x=hash-xbl;xsts-token"})"},
      {R"({"Token":"xsts-token","DisplayClaims":{"xui":[{"uhs":5}]}})", "",
       R"({"identityToken":"XBL3.0 x=;xsts-token"})"},
  };
  for (const auto& c : cases) {
    const test::TempLayout temp;
    FakeServer server;
    route_services(server, c.xsts);
    // A case that names no Xbox Live hash swaps in a reply without DisplayClaims, so nothing is
    // left to fall back to.
    if (std::string(c.xbl_uhs).empty())
      server.route("/user/authenticate", FakeReply::json(200, R"({"Token":"xbl-token"})"));
    auto app = test::HeadlessApp(test::fake_settings(server));
    FakeClock fake;
    auto r = finish_premium_login(app, temp.layout, "c", "d", 5, 900, fake.clock());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(server.last("/authentication/login_with_xbox")->body, c.identity);
  }
}

TEST(FinishPremiumLogin, EachFailureHasItsTextAndLeavesTheProfileAlone) {
  // The texts also fix the order of the checks. Xbox Live looks at the status first, so a 400 with
  // "not json" is an HTTP error. XSTS and the Minecraft login parse first, so an empty 401 or a
  // 500 saying "down" is a parse error. In the profile the id is checked before the name, so an
  // empty object reports the UUID.
  const struct {
    const char* path;
    FakeReply reply;
    const char* error;
  } cases[] = {
      {"/user/authenticate", FakeReply::json(401, R"({"XErr":1})"), R"(XBL error HTTP 401 Unauthorized: {"XErr":1})"},
      {"/user/authenticate", FakeReply::text(400, "not json"), "XBL error HTTP 400 Bad Request: not json"},
      {"/user/authenticate", FakeReply::json(200, "  \n "), "XBL error HTTP 200 OK: empty body"},
      {"/user/authenticate", FakeReply::json(200, "{x"),
       "XBL parse error: key must be a string at line 1 column 2 | body: {x"},
      {"/user/authenticate", FakeReply::json(200, R"({"Token":5})"), "XBL token missing"},
      {"/xsts/authorize", FakeReply::json(401, ""),
       "XSTS parse error: EOF while parsing a value at line 1 column 0 | body: "},
      {"/xsts/authorize", FakeReply::json(401, R"({"XErr":2148916233})"),
       R"(XSTS error HTTP 401 Unauthorized: {"XErr":2148916233})"},
      {"/xsts/authorize", FakeReply::json(200, R"({})"), "XSTS token missing"},
      {"/authentication/login_with_xbox", FakeReply::text(500, "down"),
       "Minecraft login parse error: expected value at line 1 column 1 | body: down"},
      {"/authentication/login_with_xbox", FakeReply::json(403, R"({"error":"x"})"),
       R"(Minecraft login error HTTP 403 Forbidden: {"error":"x"})"},
      {"/authentication/login_with_xbox", FakeReply::json(200, R"({"token":"x"})"), "Minecraft access token missing"},
      {"/minecraft/profile", FakeReply::json(404, R"({"error":"NOT_FOUND"})"),
       R"(Minecraft profile error HTTP 404 Not Found: {"error":"NOT_FOUND"})"},
      {"/minecraft/profile", FakeReply::json(200, R"({"id":"i"})"), "Name missing"},
      {"/minecraft/profile", FakeReply::json(200, R"({"name":"n"})"), "UUID missing"},
      {"/minecraft/profile", FakeReply::json(200, R"({})"), "UUID missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const test::TempLayout temp;
    // An ofstream does not create folders, so the install folder must exist before the earlier
    // profile is written.
    std::filesystem::create_directories(temp.layout.install_dir);
    std::ofstream(temp.layout.profile_json()) << R"({"mode":"offline","username":"Before"})";
    FakeServer server;
    route_services(server);
    // Replaces one good reply of the chain, and so has to follow route_services. The steps before
    // it still succeed, which pins the error to this step.
    server.route(c.path, c.reply);
    test::HeadlessApp app(test::fake_settings(server));
    FakeClock fake;
    auto r = finish_premium_login(app, temp.layout, "c", "d", 5, 900, fake.clock());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    // Compared byte for byte: even rewriting the same profile in another layout would fail.
    EXPECT_EQ(*read_file(temp.layout.profile_json()), R"({"mode":"offline","username":"Before"})");
  }
}

TEST(FinishPremiumLogin, TokensStayOutOfFailureTexts) {
  const test::TempLayout temp;
  FakeServer server;
  route_services(server);
  // Neither value was handed out by an earlier step, so they can be masked only by the names of
  // their keys.
  server.route("/user/authenticate", FakeReply::json(400, R"({"Token":"leaked-xbl","access_token":"leaked-2"})"));
  test::HeadlessApp app(test::fake_settings(server));
  FakeClock fake;
  auto r = finish_premium_login(app, temp.layout, "c", "d", 5, 900, fake.clock());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), R"(XBL error HTTP 400 Bad Request: {"Token":"***","access_token":"***"})");
}

// What a whole sign-in sends and receives, with the characters that JSON and forms escape.
struct ChainSecrets {
  // The slash, plus and equals signs give a secret several spellings: a form writes them as %2F,
  // %2B and %3D, and JSON may write the slash as \/. Masking has to catch each spelling.
  std::string device_code = "DAQABAAEAAAD/device+code=";
  std::string msa_access = "EwAoA8l6BAAU/msa+access=";
  std::string msa_refresh = "M.R3_BAY.refresh/token+x=";
  std::string xbl_token = "eyJlbmMiOiJ.xbl/token+y";
  std::string xbl_uhs = "2535405290452337";
  std::string xsts_token = "eyJlbmMiOiJ.xsts/token+z";
  std::string xsts_uhs = "2535405290452338";
  std::string mc_token = "eyJraWQiOiJ.mc/access+token";

  // expect_no_secret walks this list, so a secret added to the struct is checked only once it is
  // listed here as well.
  std::vector<std::string> all() const {
    return {device_code, msa_access, msa_refresh, xbl_token, xbl_uhs, xsts_token, xsts_uhs, mc_token};
  }
};

std::string form_escaped(const std::string& value) { return form_escape(value); }

std::string json_escaped(const std::string& value) {
  const std::string quoted = json_quote(value);
  // json_quote puts a quotation mark at both ends; dropping the first and last characters leaves
  // the escaped text, ready to be placed inside a larger JSON string.
  return quoted.substr(1, quoted.size() - 2);
}

// JSON allows a slash to be written with a backslash before it, so a/b becomes a\/b here. A server
// may quote a token in that form.
std::string solidus_escaped(const std::string& value) {
  std::string out;
  for (const char c : json_escaped(value)) out += c == '/' ? std::string("\\/") : std::string(1, c);
  return out;
}

// Every secret of the chain, in every form a reply could quote it in, missing from `text`.
void expect_no_secret(const ChainSecrets& s, const std::string& text) {
  for (const std::string& secret : s.all()) {
    // For the hashes, which are digits only, the four spellings are the same and the search merely
    // repeats.
    for (const std::string& form : {secret, json_escaped(secret), solidus_escaped(secret), form_escaped(secret)}) {
      EXPECT_EQ(text.find(form), std::string::npos) << form << " in " << text;
    }
  }
}

void route_chain(FakeServer& server, const ChainSecrets& s) {
  // The tokens must be escaped in a form body, since a bare plus sign would be decoded to a space.
  // The JSON replies below can take theirs raw, because slash, plus and equals signs need no
  // escape there.
  server.route("/oauth20_token.srf", form(200, "access_token=" + form_escaped(s.msa_access) + "&refresh_token=" +
                                                   form_escaped(s.msa_refresh) + "&expires_in=3600"));
  server.route("/user/authenticate",
               FakeReply::json(200, R"({"Token":")" + s.xbl_token + R"(","DisplayClaims":{"xui":[{"uhs":")" +
                                        s.xbl_uhs + R"("}]}})"));
  server.route("/xsts/authorize",
               FakeReply::json(200, R"({"Token":")" + s.xsts_token + R"(","DisplayClaims":{"xui":[{"uhs":")" +
                                        s.xsts_uhs + R"("}]}})"));
  server.route("/authentication/login_with_xbox", FakeReply::json(200, R"({"access_token":")" + s.mc_token + R"("})"));
  server.route("/minecraft/profile", FakeReply::json(200, R"({"id":"0123abcd","name":"Alex"})"));
}

// Servers that quote back what they were sent, or what an earlier step handed out, under keys and
// in layouts that no key-based masking foresees.
TEST(FinishPremiumLogin, NoSecretReachesAFailureTextEventOrStream) {
  const ChainSecrets s;
  // Laid out as the login request sends it, with the XSTS hash, because that one wins over the
  // Xbox Live hash when both are present.
  const std::string identity = "XBL3.0 x=" + s.xsts_uhs + ";" + s.xsts_token;
  const struct {
    const char* path;
    FakeReply reply;
  } cases[] = {
      {"/oauth20_token.srf",
       form(400, "error=invalid_grant&error_description=unknown+device_code+" + form_escaped(s.device_code))},
      {"/oauth20_token.srf", FakeReply::text(502, "device_code\n:\n" + s.device_code)},
      {"/oauth20_token.srf", FakeReply::json(200, R"({"deviceCode":")" + json_escaped(s.device_code) + "\"")},
      {"/user/authenticate",
       FakeReply::json(400, R"({"Properties":{"RpsTicket":"d=)" + json_escaped(s.msa_access) + R"("}})")},
      {"/user/authenticate", FakeReply::text(200, "RpsTicket: d=" + s.msa_access + "\nrefresh: " + s.msa_refresh)},
      {"/user/authenticate", FakeReply::json(401, R"({"access\u005ftoken":")" + solidus_escaped(s.msa_access) +
                                                      R"(","deviceCode":")" + solidus_escaped(s.device_code) + "\"}")},
      {"/xsts/authorize",
       FakeReply::json(401, R"({"Properties":{"UserTokens":[")" + s.xbl_token + R"("]},"uhs":")" + s.xbl_uhs + "\"}")},
      {"/xsts/authorize", FakeReply::text(200, "Token: " + s.xbl_token)},
      {"/authentication/login_with_xbox",
       FakeReply::json(400, R"({"identityToken":")" + json_escaped(identity) + "\"}")},
      {"/authentication/login_with_xbox", FakeReply::text(500, "identityToken\n :\n " + identity)},
      {"/minecraft/profile", FakeReply::json(401, R"({"error":"Unauthorized","auth":"Bearer )" + s.mc_token +
                                                      R"(","accessToken":")" + s.mc_token + "\"}")},
      {"/minecraft/profile", FakeReply::text(200, "access%5Ftoken=" + form_escaped(s.mc_token))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.reply.body);
    test::TempHome home;
    FakeServer server;
    route_chain(server, s);
    server.route(c.path, c.reply);

    test::HeadlessApp app(test::fake_settings(server));
    FakeClock fake;
    // The device code enters the program through this argument, not through a reply, so it has to
    // be masked along with the tokens that earlier steps returned.
    auto r = finish_premium_login(app, home.layout(), "cid", s.device_code, 5, 900, fake.clock());
    ASSERT_FALSE(r.ok());
    // The reply was quoted, with its secrets masked.
    EXPECT_NE(r.error().find("***"), std::string::npos) << r.error();
    expect_no_secret(s, r.error());
    EXPECT_TRUE(app.events().empty());

    // Everything the command writes on both streams.
    const Json args = {{"clientId", "cid"}, {"deviceCode", s.device_code}, {"interval", 5}, {"expiresIn", 900}};
    // Runs the same failure again in a separate process against the same server. Its output must
    // be the error from above in its JSON envelope and nothing more.
    const std::string out = invoke(home, server, "finish_premium_login", write_json(args));
    EXPECT_EQ(out, "{\"err\":" + json_quote(r.error()) + "}\n");
    expect_no_secret(s, out);
  }
}

TEST(FinishPremiumLogin, MissingRefreshTokenGivesNull) {
  const test::TempLayout temp;
  FakeServer server;
  route_services(server);
  // Replaces the token reply with one that has no refresh token, which must not fail the sign-in.
  server.route("/oauth20_token.srf", form(200, "access_token=msa-token&expires_in=60"));
  test::HeadlessApp app(test::fake_settings(server));
  FakeClock fake;
  auto r = finish_premium_login(app, temp.layout, "c", "d", 5, 900, fake.clock());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->refreshToken);
}

TEST(WriteAuthToken, OwnerOnlyFileReplacedWhole) {
  const test::TempLayout temp;
  const auto file = temp.layout.install_dir / "game/config/zelto-auth.json";
  std::filesystem::create_directories(file.parent_path());
  // The old text is longer than the new one, so a tail would remain if the file were overwritten
  // in place without being cut. The wider mode set next would likewise survive if only the content
  // changed.
  std::ofstream(file) << "old content that is longer than the new one will be, surely, yes";
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(write_auth_token(temp.layout, "Al\"ex", "t\\o\"k").ok());
  EXPECT_EQ(test::file_mode(file), 0600U);
  const std::string text = *read_file(file);
  const auto doc = parse_json(text);
  ASSERT_TRUE(doc.ok());
  // The time of writing is not known here, so it is taken from the file and put into the expected
  // text. The rest is then compared exactly: two-space indent, keys in alphabetical order and no
  // newline at the end.
  const std::string issued = std::to_string((*doc)["issuedAt"].get<std::uint64_t>());
  EXPECT_EQ(text, "{\n  \"issuedAt\": " + issued + ",\n  \"token\": \"t\\\\o\\\"k\",\n  \"username\": \"Al\\\"ex\"\n}");
  EXPECT_EQ((*doc)["token"], "t\\o\"k");

  // Nothing makes the config folder in this second layout, so write_auth_token has to create it.
  const test::TempLayout fresh;
  ASSERT_TRUE(write_auth_token(fresh.layout, "", "").ok());
  EXPECT_EQ((*parse_json(*read_file(fresh.layout.install_dir / "game/config/zelto-auth.json")))["username"], "");
}

}  // namespace
}  // namespace zl
