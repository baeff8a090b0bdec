#include "support/unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zl::test {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
constexpr int kCouldNotDrop = 125;

}  // namespace

bool become_unprivileged() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNoGroup, kNoGroup, kNoGroup) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

void give_to_unprivileged(const std::filesystem::path& root) {
  if (::geteuid() != 0) return;
  std::error_code ec;
  (void)::lchown(root.c_str(), kNobody, kNoGroup);
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    (void)::lchown(it->path().c_str(), kNobody, kNoGroup);
  }
}

std::optional<int> run_unprivileged(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!become_unprivileged()) ::_exit(kCouldNotDrop);
    ::_exit(body());
  }
  if (pid < 0) return std::nullopt;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == kCouldNotDrop) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace zl::test
