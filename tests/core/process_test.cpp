// Child processes: exit statuses, standard streams, working directory, start failures, what the
// child inherits, and waiting without reaping.
#include "core/system/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "support/fake_server.h"

namespace zl {
namespace {

namespace fs = std::filesystem;

std::string read_to_end(const Fd& fd) {
  std::string out;
  char buf[4096];
  while (true) {
    auto n = read_some(fd.get(), buf, sizeof buf);
    if (!n.ok() || *n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

struct Output {
  ExitStatus status;
  std::string out;
  std::string err;
};

// Runs a program with both outputs on pipes, read at the same time so neither can fill up.
Output run_piped(SpawnOptions options) {
  options.stdout_to = OutputTo::Pipe;
  options.stderr_to = OutputTo::Pipe;
  auto child = spawn_process(options);
  EXPECT_TRUE(child.ok()) << child.error();
  if (!child.ok()) return {};
  auto err = std::async(std::launch::async, [&] { return read_to_end(child->stderr_read); });
  Output o;
  o.out = read_to_end(child->stdout_read);
  o.err = err.get();
  auto status = wait_child(child->pid);
  EXPECT_TRUE(status.ok()) << status.error();
  if (status.ok()) o.status = *status;
  return o;
}

SpawnOptions shell(const std::string& script) { return SpawnOptions{.program = "sh", .args = {"-c", script}}; }

TEST(SpawnProcess, ExitStatuses) {
  const struct {
    SpawnOptions options;
    bool exited;
    int code;
    int signal;
    std::string described;
  } cases[] = {
      {SpawnOptions{.program = "true"}, true, 0, 0, "exit status: 0"},
      {SpawnOptions{.program = "/bin/false"}, true, 1, 0, "exit status: 1"},
      {shell("exit 77"), true, 77, 0, "exit status: 77"},
      {shell("kill -TERM $$"), false, 0, SIGTERM, "signal: 15 (SIGTERM)"},
      {shell("kill -KILL $$"), false, 0, SIGKILL, "signal: 9 (SIGKILL)"},
  };
  for (const auto& c : cases) {
    auto child = spawn_process(c.options);
    ASSERT_TRUE(child.ok()) << child.error();
    EXPECT_FALSE(child->stdout_read.valid());
    EXPECT_FALSE(child->stderr_read.valid());
    const auto status = wait_child(child->pid);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status->exited, c.exited) << c.described;
    EXPECT_EQ(status->code, c.code) << c.described;
    EXPECT_EQ(status->signal, c.signal) << c.described;
    EXPECT_EQ(describe_exit(*status), c.described);
  }
}

TEST(SpawnProcess, BothOutputsOnPipes) {
  const Output small = run_piped(shell("echo out; echo err >&2; echo more"));
  EXPECT_EQ(small.out, "out\nmore\n");
  EXPECT_EQ(small.err, "err\n");
  EXPECT_TRUE(small.status.success());

  // More than a pipe holds, on both streams at once.
  const Output big = run_piped(shell("head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2"));
  EXPECT_EQ(big.out.size(), 300000U);
  EXPECT_EQ(big.err.size(), 200000U);

  // The argument list reaches the program unchanged: no shell splits or expands it.
  const Output args = run_piped(SpawnOptions{.program = "printf", .args = {"[%s]", "a b", "$HOME", "*", "", "'q'"}});
  EXPECT_EQ(args.out, "[a b][$HOME][*][]['q']");
}

TEST(SpawnProcess, StdinFromTheNullDevice) {
  SpawnOptions options = shell("if read line; then echo got; else echo eof; fi");
  options.stdin_from = StdinFrom::Null;
  EXPECT_EQ(run_piped(options).out, "eof\n");
  const Output cat = run_piped(SpawnOptions{.program = "cat", .stdin_from = StdinFrom::Null});
  EXPECT_EQ(cat.out, "");
  EXPECT_TRUE(cat.status.success());
}

TEST(SpawnProcess, WorkingDirectory) {
  test::ScratchDir dir;
  fs::create_directories(dir / "with space");
  const Output in_dir = run_piped(SpawnOptions{.program = "pwd", .working_dir = dir / "with space"});
  EXPECT_EQ(in_dir.out, fs::canonical(dir / "with space").string() + "\n");
  const Output here = run_piped(SpawnOptions{.program = "pwd"});
  EXPECT_EQ(here.out, fs::current_path().string() + "\n");

  const auto missing = spawn_process(SpawnOptions{.program = "pwd", .working_dir = dir / "missing"});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST(SpawnProcess, ProgramsThatCannotStart) {
  test::ScratchDir dir;
  std::ofstream(dir / "plain.txt") << "echo hi\n";
  ::chmod((dir / "plain.txt").c_str(), 0644);
  // Executable, but without an interpreter line: only a shell would run it.
  std::ofstream(dir / "script") << "echo ran > '" << (dir / "ran").string() << "'\n";
  ::chmod((dir / "script").c_str(), 0755);
  const struct {
    std::string program;
    std::string text;
  } cases[] = {
      {(dir / "missing").string(), "No such file or directory (os error 2)"},
      {"zelto-no-such-program", "No such file or directory (os error 2)"},
      {(dir / "plain.txt").string(), "Permission denied (os error 13)"},
      {(dir / "script").string(), "Exec format error (os error 8)"},
      {dir.path().string(), "Permission denied (os error 13)"},
  };
  for (const auto& c : cases) {
    const auto child = spawn_process(SpawnOptions{.program = c.program, .stdout_to = OutputTo::Pipe});
    ASSERT_FALSE(child.ok()) << c.program;
    EXPECT_EQ(child.error(), c.text) << c.program;
    const auto run = run_and_wait(c.program, {}, Stdio::Null);
    ASSERT_FALSE(run.ok()) << c.program;
    EXPECT_EQ(run.error(), c.text) << c.program;
  }
  EXPECT_FALSE(fs::exists(dir / "ran"));
}

// Only 0, 1 and 2 reach the child, whatever the launcher left open; its signals start clean.
TEST(SpawnProcess, WhatTheChildInherits) {
  test::ScratchDir dir;
  std::ofstream(dir / "marker") << "x";
  const int leaked = ::open((dir / "marker").c_str(), O_RDONLY);  // no close-on-exec on purpose
  ASSERT_GE(leaked, 0);
  const Output fds = run_piped(shell("for f in /proc/$$/fd/*; do readlink \"$f\"; done"));
  EXPECT_EQ(fds.out.find("marker"), std::string::npos) << fds.out;
  ::close(leaked);

  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  sigset_t old_mask;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &old_mask), 0);
  const auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
  const Output status = run_piped(SpawnOptions{.program = "cat", .args = {"/proc/self/status"}});
  std::signal(SIGPIPE, old_pipe);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  EXPECT_NE(status.out.find("SigBlk:\t0000000000000000\n"), std::string::npos) << status.out;
  const std::size_t ign = status.out.find("SigIgn:\t");
  ASSERT_NE(ign, std::string::npos);
  const unsigned long long ignored = std::stoull(status.out.substr(ign + 8, 16), nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0U);
}

bool proc_entry_exists(pid_t pid) { return fs::exists("/proc/" + std::to_string(pid)); }

// The ended child keeps its pid until it is reaped.
TEST(SpawnProcess, WaitingWithoutReaping) {
  auto child = spawn_process(shell("exit 5"));
  ASSERT_TRUE(child.ok()) << child.error();
  for (int i = 0; i < 2; ++i) {
    const auto status = wait_child_unreaped(child->pid);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 5);
    EXPECT_TRUE(proc_entry_exists(child->pid));
  }
  ASSERT_TRUE(reap_child(child->pid).ok());
  EXPECT_FALSE(proc_entry_exists(child->pid));
  const auto again = reap_child(child->pid);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "No child processes (os error 10)");
}

// A signal that dumps core ends the child as much as any other: it is no exit with the signal's
// number as its code.
TEST(SpawnProcess, ACoreDumpIsReportedAsTheSignal) {
  // The core file, if the system writes one beside the child, lands in a folder of the test's own.
  test::ScratchDir scratch;
  SpawnOptions options = shell("ulimit -c unlimited; kill -SEGV $$");
  options.working_dir = scratch.path();
  options.stderr_to = OutputTo::Null;
  auto child = spawn_process(options);
  ASSERT_TRUE(child.ok()) << child.error();

  // A core handler behind a pipe may take its time: the end is awaited against a deadline.
  siginfo_t info{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (info.si_pid == 0 && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child->pid), &info, WEXITED | WNOHANG | WNOWAIT), 0);
    if (info.si_pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(info.si_pid, 0) << "the child has not ended: is the core handler stuck?";
  EXPECT_EQ(info.si_status, SIGSEGV);

  for (const auto waiter : {wait_child_unreaped, wait_child}) {
    const auto status = waiter(child->pid);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, SIGSEGV);
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(describe_exit(*status), "signal: 11 (SIGSEGV)");
  }
  if (info.si_code != CLD_DUMPED) GTEST_SKIP() << "this system wrote no core dump: only a plain kill was seen";
}

}  // namespace
}  // namespace zl
