#include "support/forked.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace zl::test {
namespace {

// A body does not exit with it: the test's own codes are small.
constexpr int kCouldNotEnter = 125;

}  // namespace

std::optional<int> run_forked(bool (*enter)(), const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!enter()) ::_exit(kCouldNotEnter);
    ::_exit(body());
  }
  if (pid < 0) return std::nullopt;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == kCouldNotEnter) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace zl::test
