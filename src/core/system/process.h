#pragma once
// core/system: child processes and the system opener.
// Running a program directly (never through a shell) and waiting for it.
#include <string>
#include <vector>

#include "core/result.h"

namespace zl {

struct ExitStatus {
  bool exited = false;  // ended normally; otherwise ended by `signal`
  int code = 0;
  int signal = 0;
  bool success() const { return exited && code == 0; }
};

enum class Stdio { Inherit, Null };

// `program` without a slash is looked up through PATH. Fails with the I/O error's text when the
// program cannot be started.
Result<ExitStatus> run_and_wait(const std::string& program, const std::vector<std::string>& args, Stdio stdio);

// "exit status: 3" or "signal: 9 (SIGKILL)".
std::string describe_exit(const ExitStatus& status);

}  // namespace zl
