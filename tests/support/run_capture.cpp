#include "support/run_capture.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "support/mount_namespace.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace zl::test {
namespace {

constexpr int kChildSetupRefused = 125;
constexpr const char* kMachineTrust = "/etc/ssl/certs";

struct MountTexts {
  std::string source;
  std::string target;
};

// Only async-signal-safe calls happen in the child: the test process has threads. `exec_error` is
// the errno of an exec that failed, else 0.
Captured run(const std::vector<std::string>& args, const std::vector<BindMount>* mounts, bool unprivileged,
             bool& refused, int& exec_error) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Made before the fork: the child may not allocate.
  std::vector<MountTexts> binds;
  if (mounts != nullptr) {
    binds.reserve(mounts->size());
    for (const auto& m : *mounts) binds.push_back({m.source.string(), m.target.string()});
  }

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  // Closed by a successful exec; a failed one leaves its errno there.
  int exec_fds[2];
  if (::pipe2(exec_fds, O_CLOEXEC) != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (mounts != nullptr) {
      if (!enter_own_mount_namespace()) ::_exit(kChildSetupRefused);
      for (const auto& b : binds) {
        if (::mount(b.source.c_str(), b.target.c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(kChildSetupRefused);
      }
    }
    // The test's own folder may be out of that user's reach.
    if (unprivileged && (!become_unprivileged() || ::chdir("/") != 0)) ::_exit(kChildSetupRefused);
    ::dup2(fds[1], 1);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) ::dup2(null_fd, 2);
    ::execv(argv[0], argv.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t told = ::write(exec_fds[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(fds[1]);
  ::close(exec_fds[1]);
  Captured out;
  if (pid < 0) {
    ::close(fds[0]);
    ::close(exec_fds[0]);
    return out;
  }
  char buf[4096];
  while (true) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int error = 0;
  ssize_t told = 0;
  do {
    told = ::read(exec_fds[0], &error, sizeof error);
  } while (told < 0 && errno == EINTR);
  exec_error = told == static_cast<ssize_t>(sizeof error) ? error : 0;
  ::close(exec_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) out.exit_code = WEXITSTATUS(status);
  refused = (mounts != nullptr || unprivileged) && out.exit_code == kChildSetupRefused;
  return out;
}

}  // namespace

Captured run_capture(const std::vector<std::string>& argv) {
  bool refused = false;
  int exec_error = 0;
  return run(argv, nullptr, false, refused, exec_error);
}

std::optional<Captured> run_with_mounts(const std::vector<BindMount>& mounts, const std::vector<std::string>& argv) {
  bool refused = false;
  int exec_error = 0;
  Captured out = run(argv, &mounts, false, refused, exec_error);
  if (refused) return std::nullopt;
  return out;
}

Result<Captured> run_capture_unprivileged(const std::vector<std::string>& argv) {
  // The program may lie where that user cannot reach it (a build in root's home): a copy of it runs,
  // from a folder of its own under the temporary folder.
  const ScratchDir dir;
  const std::filesystem::path copy = dir / std::filesystem::path(argv.at(0)).filename().string();
  std::error_code ec;
  std::filesystem::copy_file(argv.at(0), copy, ec);
  if (ec) return fail("copy " + argv.at(0) + " to " + copy.string() + ": " + ec.message());
  ZL_TRY_VOID(give_to_unprivileged(dir.path()));
  ZL_TRY_VOID(check_unprivileged_access(copy, X_OK));
  std::vector<std::string> args = argv;
  args[0] = copy.string();
  bool refused = false;
  int exec_error = 0;
  Captured out = run(args, nullptr, true, refused, exec_error);
  if (refused) return fail("could not become an ordinary user to run " + copy.string());
  if (exec_error != 0) {
    return fail("an ordinary user could not run " + copy.string() + ": " + std::strerror(exec_error));
  }
  return out;
}

std::optional<Captured> run_with_machine_trust(const std::filesystem::path& trust_dir,
                                               const std::vector<std::string>& argv) {
  return run_with_mounts({{trust_dir, kMachineTrust}}, argv);
}

}  // namespace zl::test
