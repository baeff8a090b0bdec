/*
 * Sets up mounts for tests in a process of their own: a private mount namespace, then an overlay
 * or a btrfs volume inside it. run_with_own_mounts hands enter_own_mount_namespace to run_forked
 * as the step before the body, and the body can then call the functions that mount. Those return
 * false on failure, so a test can tell when the system refuses.
 */
#include "support/mount_namespace.h"

#include <fcntl.h>
#include <linux/btrfs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/files/fd.h"
#include "support/forked.h"
#include "support/run_capture.h"

namespace zl::test {
namespace {

// The smallest image mkfs.btrfs makes with its default profiles is about 110 MiB.
constexpr std::uintmax_t kBtrfsImageBytes = std::uintmax_t{128} << 20;

bool write_text(const char* path, const char* text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto len = static_cast<ssize_t>(std::strlen(text));
  // The kernel takes an id map in a single write, so a short write counts as failure and is not
  // continued.
  const bool ok = ::write(fd, text, static_cast<std::size_t>(len)) == len;
  ::close(fd);
  return ok;
}

// "0 <id> 1": the id maps to root inside the namespace. Written by hand, since a forked child of a
// process with threads may not call the formatting functions.
void one_to_one_map(unsigned id, char (&out)[32]) {
  char digits[16];
  // For id 1000 the digits come out as 0, 0, 0, 1 and are copied backwards, giving "0 1000 1".
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + id % 10);
    id /= 10;
  } while (id != 0);
  int at = 0;
  out[at++] = '0';
  out[at++] = ' ';
  while (n > 0) out[at++] = digits[--n];
  out[at++] = ' ';
  out[at++] = '1';
  out[at] = '\0';
}

}  // namespace

bool enter_own_mount_namespace() {
  // Read before unshare: in a new user namespace that has no map yet, these calls return the
  // overflow id.
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (uid == 0) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
  } else {
    char uid_map[32];
    char gid_map[32];
    one_to_one_map(uid, uid_map);
    one_to_one_map(gid, gid_map);
    // An ordinary user may write gid_map only after setgroups is denied, so the order of these
    // writes matters.
    if (::unshare(CLONE_NEWNS | CLONE_NEWUSER) != 0 || !write_text("/proc/self/setgroups", "deny") ||
        !write_text("/proc/self/uid_map", uid_map) || !write_text("/proc/self/gid_map", gid_map)) {
      return false;
    }
  }
  // Copied mounts can keep their propagation; without this, a later mount could show outside the
  // namespace.
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool overlay_on_two_file_systems(const std::filesystem::path& dir, const std::filesystem::path& scratch) {
  const std::filesystem::path upper = scratch / "upper";
  const std::filesystem::path work = scratch / "work";
  // The tmpfs is mounted first so that both folders land on it: overlayfs needs its upper and work
  // folders on one file system.
  if (::mount("overlay-upper", scratch.c_str(), "tmpfs", 0, "mode=0755") != 0 || ::mkdir(upper.c_str(), 0755) != 0 ||
      ::mkdir(work.c_str(), 0755) != 0) {
    return false;
  }
  const std::string options =
      "lowerdir=" + dir.string() + ",upperdir=" + upper.string() + ",workdir=" + work.string() + ",xino=off";
  return ::mount("overlay", dir.c_str(), "overlay", 0, options.c_str()) == 0;
}

bool btrfs_at(const std::filesystem::path& dir, const std::filesystem::path& image) {
  if (const Fd file(::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      !file.valid() || ::ftruncate(file.get(), static_cast<off_t>(kBtrfsImageBytes)) != 0) {
    return false;
  }
  return run_capture({"/sbin/mkfs.btrfs", "-q", image.string()}).exit_code == 0 &&
         run_capture({"/bin/mount", "-t", "btrfs", "-o", "loop", image.string(), dir.string()}).exit_code == 0;
}

bool make_subvolume(const std::filesystem::path& path) {
  btrfs_ioctl_vol_args args{};
  const std::string name = path.filename().string();
  // The name must fit together with its terminating NUL.
  if (name.size() >= sizeof args.name) return false;
  std::memcpy(args.name, name.c_str(), name.size() + 1);
  const Fd parent(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return parent.valid() && ::ioctl(parent.get(), BTRFS_IOC_SUBVOL_CREATE, &args) == 0;
}

std::optional<int> run_with_own_mounts(const std::function<int()>& body) {
  return run_forked(enter_own_mount_namespace, body);
}

}  // namespace zl::test
