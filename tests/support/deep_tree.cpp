/*
 * Walks down by descriptor: each round fills the folder held in `fd`, opens its child and closes
 * the parent, and a failed step leaves `fd` negative, which ends the loop.
 */
#include "support/deep_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zl::test {

bool make_deep_tree(const std::filesystem::path& root, int depth) {
  if (::mkdir(root.c_str(), 0755) != 0) return false;
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 1; level <= depth && fd >= 0; ++level) {
    const int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const bool made = file >= 0 && ::close(file) == 0 && ::mkdirat(fd, "d", 0755) == 0;
    const int next = made ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    // Comes after the child is made, because a folder without its write bit takes no new entries;
    // depth 250 locks levels 100 and 200.
    if (level % 100 == 0) (void)::fchmod(fd, 0555);
    ::close(fd);
    fd = next;
  }
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace zl::test
