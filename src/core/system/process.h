#pragma once
// core/system: child processes and the system opener.
// Starting a program directly (posix_spawn, never through a shell), its standard streams, and
// waiting for it.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/files/fd.h"
#include "core/result.h"

namespace zl {

struct ExitStatus {
  bool exited = false;  // ended normally; otherwise ended by `signal`
  int code = 0;
  int signal = 0;
  bool success() const { return exited && code == 0; }
};

enum class StdinFrom { Inherit, Null };
enum class OutputTo { Inherit, Null, Pipe };

struct SpawnOptions {
  std::string program{};                               // without a slash: looked up through PATH
  std::vector<std::string> args{};                     // after the program's own name
  std::optional<std::filesystem::path> working_dir{};  // none: the launcher's own
  StdinFrom stdin_from = StdinFrom::Inherit;
  OutputTo stdout_to = OutputTo::Inherit;
  OutputTo stderr_to = OutputTo::Inherit;
};

// A started child. The read ends are open only for streams sent to a pipe. The child keeps its pid
// until it is reaped (`wait_child` or `reap_child`).
struct Child {
  pid_t pid = -1;
  Fd stdout_read;
  Fd stderr_read;
};

// The child gets the launcher's environment, an empty signal mask, SIGPIPE at its default, and no
// descriptor but its 0, 1 and 2. Fails with the I/O error's text when the program cannot be
// started: missing, not executable, not a program (a script without an interpreter line is not run
// by a shell either), or a working directory that cannot be entered.
Result<Child> spawn_process(const SpawnOptions& options);

// Waits for the child to end but leaves it unreaped, so its pid cannot be handed to another
// process while someone still holds it; `reap_child` then frees it.
Result<ExitStatus> wait_child_unreaped(pid_t pid);
Result<void> reap_child(pid_t pid);

// Waits for the child to end and reaps it.
Result<ExitStatus> wait_child(pid_t pid);

enum class Stdio { Inherit, Null };

// Starts `program` with every standard stream inherited or on the null device and waits for it.
Result<ExitStatus> run_and_wait(const std::string& program, const std::vector<std::string>& args, Stdio stdio);

// "exit status: 3" or "signal: 9 (SIGKILL)".
std::string describe_exit(const ExitStatus& status);

}  // namespace zl
