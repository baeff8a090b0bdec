/*
 * Starts programs with posix_spawn, waits for them and puts their end into words. spawn_process
 * gathers descriptors, working directory and signal settings in a SpawnSetup and then launches;
 * the waiting functions share wait_for and differ in whether they reap and what they hand back.
 * run_and_wait joins the two steps for callers that need no pipes. A child is to be reaped once,
 * since its pid may afterwards belong to another process.
 */
#include "core/system/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "core/files/fs.h"

extern char** environ;

namespace zl {

namespace {

constexpr const char* kNullDevice = "/dev/null";

// The spawn's file actions and attributes, freed on every path out.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attr{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  // A copy would destroy the same actions and attributes twice.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
};

// The posix_spawn family returns the error number instead of setting errno, so the text is made
// from `rc`.
Result<void> check(int rc) {
  if (rc != 0) return fail(os_error_text(rc));
  return {};
}

// Points the child's `target` descriptor at the null device or a new pipe's write end; the read
// end goes to `read_end`, the write end stays in `write_end` until the child has started.
Result<void> route_output(SpawnSetup& setup, OutputTo to, int target, Fd& read_end, Fd& write_end) {
  if (to == OutputTo::Null)
    return check(posix_spawn_file_actions_addopen(&setup.actions, target, kNullDevice, O_WRONLY, 0));
  if (to != OutputTo::Pipe) return {};
  int fds[2] = {-1, -1};
  // Close-on-exec keeps both ends out of other programs launched meanwhile; the dup2 below gives
  // the child a copy without that flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(os_error_text(errno));
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return check(posix_spawn_file_actions_adddup2(&setup.actions, write_end.get(), target));
}

// With WNOWAIT in `flags` the child stays waitable; with 0 this call reaps it. A wait interrupted
// by a signal is simply repeated.
Result<ExitStatus> wait_for(pid_t pid, int flags) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | flags) != 0) {
    if (errno != EINTR) return fail(os_error_text(errno));
  }
  ExitStatus out;
  // si_status holds the exit code after a normal end and the signal number otherwise, so si_code
  // has to be read first.
  if (info.si_code == CLD_EXITED) {
    out.exited = true;
    out.code = info.si_status;
  } else {
    out.signal = info.si_status;
  }
  return out;
}

}  // namespace

Result<Child> spawn_process(const SpawnOptions& options) {
  std::vector<std::string> argv_store;
  argv_store.reserve(options.args.size() + 1);
  argv_store.push_back(options.program);
  argv_store.insert(argv_store.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  argv.reserve(argv_store.size() + 1);
  // Taken only once argv_store is complete: growing the vector later could move the strings and
  // leave these pointers dangling.
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  SpawnSetup setup;
  Child child;
  // The launcher's write ends close when this function returns. If they stayed open, a reader of
  // the pipe would not see end of file after the child ended.
  Fd stdout_write;
  Fd stderr_write;
  if (options.stdin_from == StdinFrom::Null) {
    ZL_TRY_VOID(check(posix_spawn_file_actions_addopen(&setup.actions, 0, kNullDevice, O_RDONLY, 0)));
  }
  ZL_TRY_VOID(route_output(setup, options.stdout_to, 1, child.stdout_read, stdout_write));
  ZL_TRY_VOID(route_output(setup, options.stderr_to, 2, child.stderr_read, stderr_write));
  if (options.working_dir) {
    ZL_TRY_VOID(check(posix_spawn_file_actions_addchdir_np(&setup.actions, options.working_dir->c_str())));
  }
  // Descriptors that some library opened without close-on-exec stay with the launcher.
  ZL_TRY_VOID(check(posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3)));

  // A worker thread's blocked signals or an ignored SIGPIPE would otherwise pass to the child.
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  ZL_TRY_VOID(check(posix_spawnattr_setsigmask(&setup.attr, &empty)));
  ZL_TRY_VOID(check(posix_spawnattr_setsigdefault(&setup.attr, &defaults)));
  ZL_TRY_VOID(check(posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)));

  // posix_spawnp searches PATH, so "xdg-open" takes the first branch and "/usr/bin/java" the
  // second.
  const int rc =
      options.program.find('/') == std::string::npos
          ? posix_spawnp(&child.pid, options.program.c_str(), &setup.actions, &setup.attr, argv.data(), environ)
          : posix_spawn(&child.pid, options.program.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  if (rc != 0) return fail(os_error_text(rc));
  return child;
}

Result<ExitStatus> wait_child_unreaped(pid_t pid) { return wait_for(pid, WNOWAIT); }

Result<void> reap_child(pid_t pid) {
  ZL_TRY_VOID(wait_for(pid, 0));
  return {};
}

Result<ExitStatus> wait_child(pid_t pid) { return wait_for(pid, 0); }

Result<ExitStatus> run_and_wait(const std::string& program, const std::vector<std::string>& args, Stdio stdio) {
  // Inherit is the default of all three streams, so only Null needs settings.
  SpawnOptions options{.program = program, .args = args};
  if (stdio == Stdio::Null) {
    options.stdin_from = StdinFrom::Null;
    options.stdout_to = OutputTo::Null;
    options.stderr_to = OutputTo::Null;
  }
  ZL_TRY(const Child child, spawn_process(options));
  return wait_child(child.pid);
}

std::string describe_exit(const ExitStatus& status) {
  if (status.exited) return "exit status: " + std::to_string(status.code);
  // Null for a number that has no abbreviation; the text then ends after the number.
  const char* name = sigabbrev_np(status.signal);
  return "signal: " + std::to_string(status.signal) + (name ? std::string(" (SIG") + name + ")" : std::string());
}

}  // namespace zl
