#include "launch/game/game_watch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <memory>
#include <string>
#include <thread>

#include "launch/running_game.h"
#include "support/headless_app.h"

namespace zl {
namespace {

class GameWatch : public ::testing::Test {
 protected:
  void TearDown() override { set_running_minecraft_pid(std::nullopt); }
};

pid_t start(const std::string& script) {
  auto child = spawn_process(SpawnOptions{.program = "sh", .args = {"-c", script}});
  EXPECT_TRUE(child.ok()) << child.error();
  return child.ok() ? child->pid : -1;
}

std::string exit_payload(int code) {
  return "{\"stage\":\"exit\",\"message\":\"Minecraft cerrado (code " + std::to_string(code) +
         ")\",\"progress\":100.0}";
}

TEST_F(GameWatch, RunningAndMinimisedOnlyForTheRecordedGame) {
  auto recorded = std::make_shared<test::HeadlessApp>();
  auto replaced = std::make_shared<test::HeadlessApp>();
  set_running_minecraft_pid(4001);
  // Both watchers wait the same six seconds side by side; the second's game is no longer recorded.
  std::thread a([&] { launch_game_running_watcher(recorded, 4001); });
  std::thread b([&] { launch_game_running_watcher(replaced, 4002); });
  a.join();
  b.join();
  ASSERT_EQ(recorded->events().size(), 1U);
  EXPECT_EQ(recorded->events()[0].payload,
            "{\"stage\":\"running\",\"message\":\"Minecraft abierto\",\"progress\":100.0}");
  EXPECT_EQ(recorded->minimized(), std::vector<std::string>{"main"});
  EXPECT_TRUE(replaced->events().empty());
  EXPECT_TRUE(replaced->minimized().empty());
}

TEST_F(GameWatch, ExitReportsTheCodeClearsTheRecordAndReaps) {
  struct Case {
    const char* script;
    int code;
  };
  const Case cases[] = {{"exit 0", 0}, {"exit 7", 7}, {"kill -KILL $$", -1}, {"kill -TERM $$", -1}};
  for (const auto& c : cases) {
    auto app = std::make_shared<test::HeadlessApp>();
    const pid_t pid = start(c.script);
    set_running_minecraft_pid(static_cast<std::uint32_t>(pid));
    launch_game_exit_waiter(app, pid);
    EXPECT_EQ(get_running_minecraft_pid(), std::nullopt) << c.script;
    ASSERT_EQ(app->events().size(), 1U) << c.script;
    EXPECT_EQ(app->events()[0].payload, exit_payload(c.code)) << c.script;
    errno = 0;
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << c.script;
    EXPECT_EQ(errno, ECHILD) << c.script;
  }
}

TEST_F(GameWatch, ClosedGameEndsWithCodeMinusOne) {
  auto app = std::make_shared<test::HeadlessApp>();
  const pid_t pid = start("exec sleep 60");
  set_running_minecraft_pid(static_cast<std::uint32_t>(pid));
  std::thread waiter([&] { launch_game_exit_waiter(app, pid); });
  auto closed = close_game();
  ASSERT_TRUE(closed.ok()) << closed.error();
  EXPECT_TRUE(*closed);
  waiter.join();
  EXPECT_EQ(get_running_minecraft_pid(), std::nullopt);
  ASSERT_EQ(app->events().size(), 1U);
  EXPECT_EQ(app->events()[0].payload, exit_payload(-1));
}

TEST_F(GameWatch, AFailedWaitLeavesTheRecordAndSendsNothing) {
  auto app = std::make_shared<test::HeadlessApp>();
  const pid_t pid = start("exit 0");
  ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);  // someone else reaped it
  set_running_minecraft_pid(static_cast<std::uint32_t>(pid));
  launch_game_exit_waiter(app, pid);
  EXPECT_EQ(get_running_minecraft_pid(), static_cast<std::uint32_t>(pid));
  EXPECT_TRUE(app->events().empty());
}

}  // namespace
}  // namespace zl
