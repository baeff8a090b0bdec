// The page's HTTP commands through the dispatcher and through zelto-invoke.
#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "core/json/json.h"
#include "support/fake_settings.h"
#include "support/headless_app.h"
#include "support/run_capture.h"

namespace zl {
namespace {

using test::FakeReply;
using test::FakeServer;

// Suits inline commands only, as the answer must be in place when dispatch returns. A call left
// unanswered fails the expectation and comes back as the error "no answer", so callers can still
// read a result.
Result<std::string> call(const std::string& command, const Json& args, const Settings& settings = Settings{}) {
  auto app = std::make_shared<test::HeadlessApp>(settings);
  std::optional<Result<std::string>> answer;
  const bool handled = dispatch(command, args, app, [&](Result<std::string> r) { answer = std::move(r); });
  EXPECT_TRUE(handled) << command;
  EXPECT_TRUE(answer.has_value()) << command;
  return answer ? *answer : fail("no answer");
}

TEST(HttpCommands, AnswersAsJsonText) {
  FakeServer server;
  server.route("/j", FakeReply::json(200, "{\"b\":[1],\"a\":\"x\"}"));
  server.route("/img", FakeReply::text(200, "hi", "image/gif"));

  const auto fetched = call("fetch_json", {{"url", server.url("/j")}, {"timeoutMs", 5000}});
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  // The server sent b before a, yet a comes first here: the reply is parsed and written again with
  // sorted keys, not passed through as text.
  EXPECT_EQ(*fetched, "{\"a\":\"x\",\"b\":[1]}");

  const auto posted = call("post_json", {{"url", server.url("/j")}, {"timeoutMs", 5000}, {"body", {{"k", 1}}}});
  ASSERT_TRUE(posted.ok()) << posted.error();
  EXPECT_EQ(*posted, "{\"a\":\"x\",\"b\":[1]}");
  EXPECT_EQ(server.last("/j")->body, "{\"k\":1}");

  const auto image = call("fetch_image_data_url", {{"url", server.url("/img")}, {"timeoutMs", 5000}});
  ASSERT_TRUE(image.ok()) << image.error();
  // The type comes from the reply's content type and "hi" is aGk= in base64. The inner quotes
  // belong to the answer, which is a JSON string.
  EXPECT_EQ(*image, "\"data:image/gif;base64,aGk=\"");

  const auto refused = call("open_url", {{"url", "-x"}});
  ASSERT_FALSE(refused.ok());
  // There is no "invalid args" prefix, since the argument decoded well and the command itself
  // refused its value.
  EXPECT_EQ(refused.error(), "url no valida: no puede empezar con '-'");
}

TEST(HttpCommands, ArgumentsAreDecodedInOrder) {
  struct Case {
    std::string command;
    Json args;
    std::string key;  // the argument the rejection names
  };
  // Where two arguments are bad, the first one decoded is named: url 5 with timeoutMs 1.5 gives
  // "url". The rejection must come from decoding, not from a failed connection to the address.
  const Case cases[] = {
      {"fetch_json", {{"url", "http://127.0.0.1:1/"}, {"timeoutMs", 8000.0}}, "timeoutMs"},
      {"fetch_json", {{"url", "http://127.0.0.1:1/"}, {"timeoutMs", 8e3}}, "timeoutMs"},
      {"fetch_json", {{"url", "http://127.0.0.1:1/"}, {"timeoutMs", -1}}, "timeoutMs"},
      {"fetch_json", {{"url", "http://127.0.0.1:1/"}, {"timeoutMs", "8000"}}, "timeoutMs"},
      {"fetch_json", {{"timeoutMs", 8000.0}}, "url"},
      {"post_json", {{"url", "http://127.0.0.1:1/"}, {"timeoutMs", 1000}}, "body"},
      {"post_json", {{"url", 5}, {"timeoutMs", 1.5}}, "url"},
      {"fetch_image_data_url", {{"url", "http://127.0.0.1:1/"}}, "timeoutMs"},
      {"open_url", Json::object(), "url"},
  };
  for (const auto& c : cases) {
    const auto r = call(c.command, c.args);
    ASSERT_FALSE(r.ok()) << c.command;
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // reason open.
    EXPECT_EQ(r.error().rfind("invalid args `" + c.key + "` for command `" + c.command + "`: ", 0), 0U) << r.error();
  }
}

TEST(HttpCommands, SettingsReachTheClient) {
  FakeServer server(test::FakeServerOptions{true, nullptr});
  server.route("/j", FakeReply::json(200, "[1]"));
  const Json args = {{"url", server.url("/j")}, {"timeoutMs", 5000}};
  // Server and arguments are the same in both calls; only the settings handed to the app turn
  // failure into success.
  EXPECT_FALSE(call("fetch_json", args).ok());
  const auto trusted = call("fetch_json", args, test::fake_settings(server));
  ASSERT_TRUE(trusted.ok()) << trusted.error();
  EXPECT_EQ(*trusted, "[1]");
}

TEST(HttpCommands, NotFoundThroughZeltoInvoke) {
  FakeServer server;
  std::string page = "<!doctype html><title>Not Found</title>";
  while (page.size() < 600) page += "<p>nothing to see here</p>";
  // The title's 39 characters plus 22 paragraphs of 26 make 611, well past the 200 that the error
  // text keeps.
  server.route("/manifest.json", FakeReply::text(404, page, "text/html"));
  const std::string args = write_json(Json{{"url", server.url("/manifest.json")}, {"timeoutMs", 8000}});
  const auto run = test::run_capture({ZELTO_INVOKE_PATH, "fetch_json", args});
  // A failed command still exits with 0; the failure is told by the "err" key on standard output.
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "{\"err\":" + json_quote("HTTP 404 Not Found: " + page.substr(0, 200)) + "}\n");

  // Passed as raw text so that 8000.0 reaches the program's own parser with its decimal point.
  const auto rejected = test::run_capture({ZELTO_INVOKE_PATH, "fetch_json", "{\"url\":\"x\",\"timeoutMs\":8000.0}"});
  EXPECT_EQ(rejected.exit_code, 0);
  EXPECT_EQ(rejected.out.rfind("{\"err\":\"invalid args `timeoutMs` for command `fetch_json`: ", 0), 0U)
      << rejected.out;
}

// The machine's own trust folder is swapped for one trusting the test CA: curl's command-line tool
// then trusts the server, the program still does not.
TEST(Https, MachineTrustStoreIsNotConsulted) {
  if (!std::filesystem::exists("/usr/bin/curl")) GTEST_SKIP() << "curl is not installed";
  FakeServer server(test::FakeServerOptions{true, nullptr});
  server.route("/s", FakeReply::json(200, "{\"ok\":true}"));
  test::ScratchDir dir;
  Settings settings = test::fake_settings(server);
  // fake_settings makes the program trust the test server, so that trust is taken out to leave the
  // machine's store as the only possible source.
  settings.extraCaFile.clear();
  test::write_settings_file(dir / "settings.json", settings);
  const std::string args = "{\"url\":\"" + server.url("/s") + "\",\"timeoutMs\":5000}";

  // The control run shows that the swapped folder takes effect; without it, the program's failure
  // below would prove nothing.
  const auto control =
      test::run_with_machine_trust(test::test_ca().trust_dir, {"/usr/bin/curl", "-sS", server.url("/s")});
  if (!control) GTEST_SKIP() << "this system does not allow a private mount namespace";
  ASSERT_EQ(control->exit_code, 0);
  ASSERT_EQ(control->out, "{\"ok\":true}");

  const auto ours = test::run_with_machine_trust(
      test::test_ca().trust_dir,
      {ZELTO_INVOKE_PATH, "--settings", (dir / "settings.json").string(), "fetch_json", args});
  ASSERT_TRUE(ours);
  EXPECT_EQ(ours->exit_code, 0);
  EXPECT_EQ(ours->out.rfind("{\"err\":\"error sending request for url (" + server.url("/s") + "): ", 0), 0U)
      << ours->out;

  // The counterpart: with the CA named in the settings the same request succeeds, and without the
  // swapped folder, so the earlier failure was a matter of trust. The file is written again
  // because the program reads its settings from there.
  settings.extraCaFile = test::test_ca().ca_pem.string();
  test::write_settings_file(dir / "settings.json", settings);
  const auto with_extra =
      test::run_capture({ZELTO_INVOKE_PATH, "--settings", (dir / "settings.json").string(), "fetch_json", args});
  // The outer "ok" is the program's wrapper for a success, the inner one the server's reply.
  EXPECT_EQ(with_extra.out, "{\"ok\":{\"ok\":true}}\n");
}

}  // namespace
}  // namespace zl
