/*
 * Lets tests that may run as root act as an ordinary user, and explains what such a user cannot
 * reach. run_unprivileged drops the rights in a forked child, so the test process keeps its own.
 * The access check runs in that child and reports back through its exit code alone.
 */
#include "support/unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "support/forked.h"

namespace zl::test {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
// check_unprivileged_access's exit code for the path itself.
constexpr int kPathItself = 124;

}  // namespace

bool become_unprivileged() {
  if (::geteuid() != 0) return true;
  // Groups go first, because giving up the user id also takes away the right to change them.
  // Setting all three ids leaves no saved root id to return to.
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNoGroup, kNoGroup, kNoGroup) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

Result<void> give_to_unprivileged(const std::filesystem::path& root) {
  if (::geteuid() == 0) {
    std::error_code ec;
    (void)::lchown(root.c_str(), kNobody, kNoGroup);
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      (void)::lchown(it->path().c_str(), kNobody, kNoGroup);
    }
  }
  // The results of lchown are ignored above; this check decides whether the hand-over worked.
  return check_unprivileged_access(root, X_OK);
}

Result<void> check_unprivileged_access(const std::filesystem::path& path, int mode) {
  const std::string target = std::filesystem::absolute(path).lexically_normal().string();
  // The folders above it, outermost first; made before the fork, since the child may not allocate.
  std::vector<std::string> folders;
  for (auto up = std::filesystem::path(target).parent_path(); !up.empty(); up = up.parent_path()) {
    folders.insert(folders.begin(), up.string());
    // The parent of "/" is "/" itself, so without this the loop would not end.
    if (up == up.root_path()) break;
  }
  if (folders.size() >= static_cast<std::size_t>(kPathItself)) return fail("too deep to check: " + target);
  // Exits 0 when all is well, else 1 + the index of the first folder it may not search, or kPathItself.
  const auto code = run_unprivileged([&] {
    for (std::size_t i = 0; i < folders.size(); ++i) {
      // For /a/b/c the folders are "/", "/a" and "/a/b"; if "/a" cannot be searched the child
      // exits with 2, and the parent names folders[1].
      if (::access(folders[i].c_str(), X_OK) != 0) return static_cast<int>(i + 1);
    }
    return ::access(target.c_str(), mode) == 0 ? 0 : kPathItself;
  });
  if (!code) return fail("could not check " + target + " as an ordinary user");
  if (*code == 0) return {};
  if (*code != kPathItself) {
    return fail("an ordinary user cannot reach " + target + ": it may not search " +
                folders[static_cast<std::size_t>(*code - 1)]);
  }
  std::string use = "read";
  if ((mode & W_OK) != 0) use = "write";
  if ((mode & X_OK) != 0) use = std::filesystem::is_directory(target) ? "search" : "run";
  return fail("an ordinary user may not " + use + " " + target);
}

std::optional<int> run_unprivileged(const std::function<int()>& body) { return run_forked(become_unprivileged, body); }

}  // namespace zl::test
