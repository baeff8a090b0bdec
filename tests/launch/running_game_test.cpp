/*
 * Runs close_game against the process-wide record of the game's pid, with a real child process
 * where one is needed. Each test sets the record, calls close_game and then checks both the answer
 * and what is left in the record. A signalled game or a failed start of the kill tool keeps the
 * record, while a process that is gone clears it.
 */
#include "launch/running_game.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/temp_home.h"

// POSIX leaves this variable to be declared by the program that uses it.
extern char** environ;

namespace zl {
namespace {

// The 30 seconds bound the child's life if a test ends early. Callers must check for -1, which
// kill would take as a broadcast.
pid_t spawn_sleeper() {
  pid_t pid = 0;
  char arg0[] = "sleep";
  char arg1[] = "30";
  char* argv[] = {arg0, arg1, nullptr};
  if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

class CloseGame : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so no pid leaks into the next test.
  void TearDown() override { set_running_minecraft_pid(std::nullopt); }
};

TEST_F(CloseGame, NothingRecordedAnswersFalse) {
  set_running_minecraft_pid(std::nullopt);
  auto r = close_game();
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
}

TEST_F(CloseGame, TerminatesTheRecordedGameAndKeepsTheRecord) {
  const pid_t pid = spawn_sleeper();
  ASSERT_GT(pid, 0);
  set_running_minecraft_pid(static_cast<std::uint32_t>(pid));
  auto r = close_game();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(*r);
  int status = 0;
  // Reaps the child and shows how it ended: sleeping out its time would be a normal exit, not a
  // signal.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(get_running_minecraft_pid(), static_cast<std::uint32_t>(pid));  // the exit waiter clears it
}

TEST_F(CloseGame, GoneProcessClearsTheRecordWithItsText) {
  const pid_t pid = spawn_sleeper();
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // The child is killed and reaped by now. As an unreaped zombie it would still accept a signal,
  // and closing it would not fail.
  set_running_minecraft_pid(static_cast<std::uint32_t>(pid));
  auto r = close_game();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No se pudo cerrar Minecraft (PID " + std::to_string(pid) + ")");
  EXPECT_EQ(get_running_minecraft_pid(), std::nullopt);
  auto again = close_game();
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again);
}

TEST_F(CloseGame, NoKillToolKeepsTheRecord) {
  // Copied before setenv, which may invalidate the pointer getenv gave.
  const std::string old_path = std::getenv("PATH");
  const auto empty = test::make_temp_dir();
  ::setenv("PATH", empty.c_str(), 1);
  set_running_minecraft_pid(4242U);
  auto r = close_game();
  ::setenv("PATH", old_path.c_str(), 1);
  // PATH is already back here, so an early return cannot leave later tests without their tools.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(get_running_minecraft_pid(), 4242U);
}

}  // namespace
}  // namespace zl
