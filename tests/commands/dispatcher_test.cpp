/*
 * Follows a call by name from its payload to its answer, at three levels: Args decoding values
 * alone, dispatch looking names up in the real table, and run_command or run_guarded given
 * definitions made here. Answers come back through a callback, so the tests watch when it fires,
 * on which thread and how often. Inline operations can write into locals by reference, while tasks
 * hand their answer over through a promise. Failures of decoding, thrown exceptions and threads
 * that cannot start are expected to arrive as error results with exact texts.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "commands/commands.h"
#include "core/files/fs.h"
#include "support/headless_app.h"
#include "support/temp_home.h"

namespace zl {
namespace {

// Because result starts as a failure, answered is what tells a call that was never answered from
// one that was rejected.
struct Answer {
  bool answered = false;
  Result<std::string> result = fail("");
};

// Dispatches an inline call and returns what it answered before returning.
Answer call(const std::string& name, InvokePayload payload, Settings settings = builtin_settings()) {
  auto app = std::make_shared<test::HeadlessApp>(std::move(settings));
  Answer a;
  // The callback writes into a local by reference, so this helper suits only commands that answer
  // before dispatch returns; a task answering later would write to an Answer that is gone.
  const bool handled = dispatch(name, std::move(payload), app, [&](Result<std::string> r) {
    a.answered = true;
    a.result = std::move(r);
  });
  // An unknown name is reported by the return value alone. If the callback fired as well, the
  // caller would have both an answer and a call still to handle.
  if (!handled) {
    EXPECT_FALSE(a.answered);
  }
  return a;
}

// The type is decided by how the number was parsed, not by its value: 8e3 is whole but still
// counts as floating point. 18446744073709551615 is the largest 64-bit unsigned value and passes;
// one more no longer fits an integer, is parsed as a double and is rejected as
// 1.8446744073709552e19.
TEST(ArgumentDecoding, UnsignedIntegersAndTheirRejections) {
  const struct {
    const char* json;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {R"({"timeoutMs":8000})", nullptr},
      {R"({"timeoutMs":18446744073709551615})", nullptr},
      {R"({"timeoutMs":8000.0})", "invalid type: floating point `8000.0`, expected u64"},
      {R"({"timeoutMs":8e3})", "invalid type: floating point `8000.0`, expected u64"},
      {R"({"timeoutMs":18446744073709551616})", "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {R"({"timeoutMs":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"timeoutMs":"8000"})", "invalid type: string \"8000\", expected u64"},
      {R"({"timeoutMs":null})", "invalid type: null, expected u64"},
      {R"({})", "command fetch_json missing required key timeoutMs"},
  };
  for (const auto& c : cases) {
    const Args args("fetch_json", *parse_json(c.json));
    auto r = args.u64("timeoutMs");
    if (c.error == nullptr) {
      EXPECT_TRUE(r.ok()) << c.json;
      continue;
    }
    ASSERT_FALSE(r.ok()) << c.json;
    // Wrong type and missing key share this prefix, which names both the argument and the command;
    // only the tail differs.
    EXPECT_EQ(r.error(), std::string("invalid args `timeoutMs` for command `fetch_json`: ") + c.error);
  }
}

TEST(ArgumentDecoding, TextBooleanValueAndBytes) {
  const Args args("install_base", *parse_json(R"({"forceClean":1,"url":null,"body":null})"));
  // There is no coercion: 1 is not taken for true.
  EXPECT_EQ(args.boolean("forceClean").error(),
            "invalid args `forceClean` for command `install_base`: invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(args.text("url").error(),
            "invalid args `url` for command `install_base`: invalid type: null, expected a string");
  // value() accepts any JSON, so a key that is present with null succeeds and yields null, while
  // an absent key is an error.
  EXPECT_TRUE(args.value("body").ok());
  EXPECT_TRUE(args.value("body")->is_null());
  EXPECT_EQ(args.value("missing").error(),
            "invalid args `missing` for command `install_base`: command install_base missing required key missing");

  // A bytes payload has no keys to look up, so asking for one gives a text of its own rather than
  // "missing required key".
  const Args bytes("open_url", RawBytes{"\x01\x02"});
  EXPECT_EQ(bytes.text("url").error(),
            "invalid args `url` for command `open_url`: command open_url expected a value for key url but received a "
            "bytes payload");
}

TEST(Dispatch, NamesOutsideTheTableAreLeftToTheShell) {
  // Lookup is by exact name: a missing letter, another case, an empty name and a trailing space
  // all fail to match.
  for (const char* name : {"get_profil", "Get_Profile", "GET_PROFILE", "", "get_profile "}) {
    auto a = call(name, Json::object());
    EXPECT_FALSE(a.answered) << name;
  }
  EXPECT_EQ(command_not_found_text("nope"), "command nope not found");
}

TEST(Dispatch, InlineCommandsAnswerBeforeReturning) {
  // One temporary home spans both calls, since get_profile has to read back what save_profile
  // wrote although each call builds its own app.
  test::TempHome home;
  // A profile may also come as an array, its values taken in field order: "offline" becomes mode,
  // "Alex" becomes username, and the six nulls fill the rest.
  auto saved = call("save_profile", *parse_json(R"({"profile":["offline","Alex",null,null,null,null,null,null]})"));
  ASSERT_TRUE(saved.answered);
  ASSERT_TRUE(saved.result.ok()) << saved.result.error();
  EXPECT_EQ(*saved.result, "null");
  // get_profile reads no argument, so even a bytes payload does not get it rejected.
  auto got = call("get_profile", RawBytes{"ignored"});
  ASSERT_TRUE(got.result.ok());
  EXPECT_EQ(
      *got.result,
      R"({"mode":"offline","username":"Alex","uuid":null,"deviceId":null,"accessToken":null,"refreshToken":null,"expiresAt":null,"skinUrl":null})");

  for (const InvokePayload& p :
       {InvokePayload(Json::object()), InvokePayload(*parse_json(R"({"x":[1]})")), InvokePayload(RawBytes{"b"})}) {
    auto report = call("send_report", p);
    ASSERT_TRUE(report.result.ok());
    EXPECT_EQ(*report.result, "null");
  }
}

// The real table: where each of the eighteen commands runs, and, for those built, that it does run
// there: inline ones answer on the calling thread before the dispatch returns, tasks on a worker.
TEST(Dispatch, EachCommandRunsWhereTheTableSays) {
  using Entry = std::pair<std::string, Runs>;
  const std::vector<Entry> expected = {
      {"open_url", Runs::Inline},
      {"post_json", Runs::Inline},
      {"close_game", Runs::Inline},
      {"fetch_json", Runs::Inline},
      {"launch_game", Runs::Task},
      {"send_report", Runs::Inline},
      {"get_profile", Runs::Inline},
      {"save_profile", Runs::Inline},
      {"install_base", Runs::Task},
      {"update_launcher", Runs::Task},
      {"write_auth_token", Runs::Inline},
      {"get_install_state", Runs::Inline},
      {"updater_configured", Runs::Inline},
      {"start_premium_login", Runs::Inline},
      {"fetch_image_data_url", Runs::Inline},
      {"check_install_health", Runs::Inline},
      {"finish_premium_login", Runs::Task},
      {"simulate_launcher_update", Runs::TaskNotAwaited},
  };
  std::vector<Entry> table;
  for (const CommandDef& def : command_table()) table.emplace_back(def.name, def.runs);
  // Vectors compare element by element, so the order of the table is checked along with its names
  // and run modes.
  EXPECT_EQ(table, expected);

  // Commands without arguments, get_profile among them, do their real work on the empty object
  // below, so they need a home of their own.
  test::TempHome home;
  auto app = std::make_shared<test::HeadlessApp>();
  const auto caller = std::this_thread::get_id();
  for (const CommandDef& def : command_table()) {
    // An entry without an operation has nothing to run; only its row in the table was checked
    // above.
    if (def.op == nullptr) continue;
    SCOPED_TRACE(def.name);
    // Missing arguments are rejected where the command runs, so every command answers at once.
    auto answered = std::make_shared<std::promise<std::thread::id>>();
    auto answer = answered->get_future();
    // The callback shares ownership of the promise, so an answer that comes after a timed-out
    // assertion has left this test still finds it alive.
    ASSERT_TRUE(dispatch(def.name, Json::object(), app,
                         [answered](const Result<std::string>&) { answered->set_value(std::this_thread::get_id()); }));
    if (def.runs == Runs::Inline) {
      // A zero wait only polls: an inline answer must already be there.
      ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
      EXPECT_EQ(answer.get(), caller);
    } else {
      ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
      EXPECT_NE(answer.get(), caller);
    }
  }
}

TEST(Dispatch, RejectedSaveLeavesNoFile) {
  test::TempHome home;
  auto a = call("save_profile", *parse_json(R"({"profile":{"mode":"offline","expiresAt":1.5}})"));
  ASSERT_FALSE(a.result.ok());
  EXPECT_EQ(a.result.error(),
            "invalid args `profile` for command `save_profile`: invalid type: floating point `1.5`, expected u64");
  // The install directory itself must be absent, which shows that the profile is decoded before
  // anything is created on disk.
  EXPECT_FALSE(std::filesystem::exists(home.install_dir()));
}

TEST(Dispatch, UpdaterConfiguredTestsTheTrimmedKey) {
  Settings with_key;
  // A run of one letter is enough for "true": the command looks at whether text remains after
  // trimming, not at whether it forms a usable key.
  with_key.updaterPubkey = std::string(152, 'A');
  EXPECT_EQ(*call("updater_configured", Json::object(), with_key).result, "true");
  Settings blank;
  // U+3000 is the ideographic space, so trimming has to cover Unicode white space and not just the
  // ASCII kind.
  blank.updaterPubkey = " \n\t\r\n \u3000";
  EXPECT_EQ(*call("updater_configured", Json::object(), blank).result, "false");
  EXPECT_EQ(*call("updater_configured", Json::object(), Settings{}).result, "false");
}

Result<std::string> throwing_op(const Args&, const std::shared_ptr<AppHandle>&) { throw std::runtime_error("boom"); }
// Answers with the id of the thread it runs on, as a quoted JSON string, with "!" added when flag
// is false. A flag that cannot be decoded ends it early with the decoding error.
Result<std::string> thread_id_op(const Args& args, const std::shared_ptr<AppHandle>&) {
  ZL_TRY(const bool flag, args.boolean("flag"));
  std::ostringstream id;
  id << std::this_thread::get_id();
  return "\"" + id.str() + (flag ? "" : "!") + "\"";
}

TEST(Dispatch, TasksAnswerFromTheirOwnThread) {
  auto app = std::make_shared<test::HeadlessApp>();
  const CommandDef task{"some_task", Runs::Task, thread_id_op};
  std::promise<Result<std::string>> answer;
  run_command(task, Args("some_task", *parse_json(R"({"flag":true})")), app,
              [&](Result<std::string> r) { answer.set_value(std::move(r)); });
  // Blocks until the worker answers, so a task that never did would hang the test here instead of
  // failing it.
  auto r = answer.get_future().get();
  ASSERT_TRUE(r.ok());
  std::ostringstream here;
  here << std::this_thread::get_id();
  EXPECT_NE(*r, "\"" + here.str() + "\"");

  std::promise<Result<std::string>> rejected;
  run_command(task, Args("some_task", Json::object()), app,
              [&](Result<std::string> r2) { rejected.set_value(std::move(r2)); });
  // The flag is decoded inside the operation, on the worker, and its rejection still reaches the
  // same callback.
  EXPECT_EQ(rejected.get_future().get().error(),
            "invalid args `flag` for command `some_task`: command some_task missing required key flag");

  const CommandDef panics{"install_base", Runs::Task, throwing_op};
  std::promise<Result<std::string>> failed;
  run_command(panics, Args("install_base", Json::object()), app,
              [&](Result<std::string> r3) { failed.set_value(std::move(r3)); });
  EXPECT_EQ(failed.get_future().get().error(), "task install_base panicked with message \"boom\"");
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the signature of a TaskStarter, which takes the task by value
void no_thread_left(std::function<void()>) {
  // what() joins the given text and the code's message as "thread: <message>", which is the tail
  // the test below expects.
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
}

TEST(Dispatch, ATaskWhoseThreadCannotStartIsAnsweredOnce) {
  auto app = std::make_shared<test::HeadlessApp>();
  for (const Runs runs : {Runs::Task, Runs::TaskNotAwaited}) {
    const CommandDef task{"some_task", runs, thread_id_op};
    // Collecting into a vector lets a second answer be counted. For the not-awaited kind this
    // matters most: the start failure has to take the place of the immediate null, not follow it.
    std::vector<Result<std::string>> answers;
    run_command(
        task, Args("some_task", *parse_json(R"({"flag":true})")), app,
        [&](Result<std::string> r) { answers.push_back(std::move(r)); }, no_thread_left);
    ASSERT_EQ(answers.size(), 1U);
    ASSERT_FALSE(answers[0].ok());
    EXPECT_EQ(answers[0].error(), "task some_task failed to start: thread: " +
                                      std::make_error_code(std::errc::resource_unavailable_try_again).message());
  }
}

TEST(Dispatch, EverythingThrownBecomesTheCallsRejection) {
  EXPECT_EQ(run_guarded("command a:b", []() -> Result<std::string> { throw std::out_of_range("key"); }).error(),
            "command a:b panicked with message \"key\"");
  // A thrown int carries no message, so the text stops after "panicked".
  EXPECT_EQ(run_guarded("command a:b", []() -> Result<std::string> { throw 5; }).error(), "command a:b panicked");
  EXPECT_EQ(*run_guarded("command a:b", [] { return Result<std::string>(std::string("1")); }), "1");

  // An inline command that throws is answered once, with the text.
  auto app = std::make_shared<test::HeadlessApp>();
  const CommandDef panics{"get_profile", Runs::Inline, throwing_op};
  std::vector<Result<std::string>> answers;
  run_command(panics, Args("get_profile", Json::object()), app,
              [&](Result<std::string> r) { answers.push_back(std::move(r)); });
  ASSERT_EQ(answers.size(), 1U);
  // The same operation run as a task was reported with "task" in front; run inline, the text
  // starts with "command".
  EXPECT_EQ(answers[0].error(), "command get_profile panicked with message \"boom\"");
}

// The not-awaited operation waits for the test's go and then reports that it finished.
std::promise<void>* g_go = nullptr;
// The operation receives only its arguments and the app, so the test's local promises reach it
// through these pointers.
std::promise<void>* g_finished = nullptr;

Result<std::string> gated_op(const Args&, const std::shared_ptr<AppHandle>&) {
  g_go->get_future().wait();
  g_finished->set_value();
  // This value must not reach the callback: the call was already answered with null, and setting
  // the test's promise twice would throw.
  return std::string("\"done\"");
}

TEST(Dispatch, NotAwaitedTasksAnswerNullAtOnce) {
  auto app = std::make_shared<test::HeadlessApp>();
  std::promise<void> go;
  std::promise<void> finished;
  // Both pointers are set before run_command, because the worker may follow them as soon as it
  // starts.
  g_go = &go;
  g_finished = &finished;
  const CommandDef slow{"simulate", Runs::TaskNotAwaited, gated_op};
  std::promise<Result<std::string>> answer;
  run_command(slow, Args("simulate", Json::object()), app,
              [&](Result<std::string> r) { answer.set_value(std::move(r)); });
  auto f = answer.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);  // while the work still waits
  EXPECT_EQ(*f.get(), "null");
  // Released only after null was seen, which proves the answer did not wait for the work.
  go.set_value();
  // The worker uses promises that live in this function, so the test waits for its signal before
  // letting them go.
  finished.get_future().wait();
}

}  // namespace
}  // namespace zl
