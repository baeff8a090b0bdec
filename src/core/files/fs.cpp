#include "core/files/fs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <string_view>

#include "core/files/fd.h"
#include "core/text.h"

namespace zl {

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

std::string os_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
    return os_error_text(ec.value());
  }
  return ec.message();
}

bool entry_exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Result<std::string> read_file(const std::filesystem::path& path) {
  ZL_TRY(const Fd fd, open_fd(path, O_RDONLY));
  std::string out;
  char buf[8192];
  while (true) {
    ZL_TRY(const std::size_t n, read_some(fd.get(), buf, sizeof buf));
    if (n == 0) break;
    out.append(buf, n);
  }
  return out;
}

Result<void> create_dir_all(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return fail(os_error_text(ec));
  return {};
}

namespace {

// Temporary files of `path` are named ".<name>.tmp-<pid>-<n>" beside it.
std::string temp_prefix(const std::filesystem::path& path) { return "." + path.filename().string() + ".tmp-"; }

// The writer's process id in a temporary file's name after the prefix; 0 when it holds none.
pid_t temp_writer(std::string_view rest) {
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9) return 0;
  pid_t pid = 0;
  for (const char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// A writer killed between creating its temporary file and the rename leaves the file behind, with
// whatever it held (tokens, for the profile). The next write of the same target removes those whose
// writer is gone; files of live writers, this process's own included, are theirs.
void remove_stale_temporaries(const std::filesystem::path& path) {
  const std::string prefix = temp_prefix(path);
  const std::filesystem::path dir = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const pid_t pid = temp_writer(std::string_view(name).substr(prefix.size()));
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) != 0 && errno == ESRCH) ::unlink(it->path().c_str());
  }
}

// Fills a new file; commit_file flushes it.
Result<void> fill(int fd, std::string_view bytes, unsigned mode, bool exact_mode) {
  if (exact_mode && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail(os_error_text(errno));
  return write_all(fd, bytes);
}

// Gives a complete unnamed file the name `temp`; false where that cannot be done here (no /proc).
bool link_unnamed(int fd, const std::filesystem::path& temp) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode, bool exact_mode) {
  // Starts anywhere: a process that got the id of a killed writer must not meet its leftover names.
  static std::atomic<std::uint64_t> counter{std::random_device()()};
  remove_stale_temporaries(path);
  std::filesystem::path temp = path;
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on one long concatenation.
  std::string name = temp_prefix(path);
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(counter.fetch_add(1));
  temp.replace_filename(name);

  // An unnamed file gets its name only once complete, so a writer killed while writing leaves
  // nothing on disk; where the file system has no unnamed files, the name comes first.
  Fd file;
  const std::filesystem::path dir = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  if (auto unnamed = open_fd(dir, O_TMPFILE | O_WRONLY, mode); unnamed.ok()) {
    ZL_TRY_VOID(fill(unnamed->get(), bytes, mode, exact_mode));
    if (link_unnamed(unnamed->get(), temp)) file = std::move(unnamed).value();
  }
  if (!file.valid()) {
    ZL_TRY(file, open_fd(temp, O_WRONLY | O_CREAT | O_EXCL, mode));
    if (auto filled = fill(file.get(), bytes, mode, exact_mode); !filled.ok()) {
      ::unlink(temp.c_str());
      return filled;
    }
  }
  return commit_file(file, temp, path, Flush::ToDisk);
}

Result<void> commit_file(Fd& file, const std::filesystem::path& partial, const std::filesystem::path& target,
                         Flush flush) {
  const auto failed = [&](std::string text) {
    ::unlink(partial.c_str());
    return fail(std::move(text));
  };
  if (flush == Flush::ToDisk && ::fsync(file.get()) != 0) return failed(os_error_text(errno));
  if (auto closed = file.close(); !closed.ok()) return failed(closed.error());
  if (::rename(partial.c_str(), target.c_str()) != 0) return failed(os_error_text(errno));
  return {};
}

Result<std::filesystem::path> create_fresh_dir(const std::filesystem::path& path, unsigned mode) {
  // Far more names than concurrent installs could ever take; a bound keeps a full folder from
  // turning into an endless loop.
  constexpr int kMaxSuffix = 10000;
  for (int suffix = 0; suffix <= kMaxSuffix; ++suffix) {
    std::filesystem::path candidate = path;
    if (suffix > 0) candidate += "-" + std::to_string(suffix);
    if (::mkdir(candidate.c_str(), static_cast<mode_t>(mode)) == 0) return candidate;
    if (errno != EEXIST) return fail(os_error_text(errno));
  }
  return fail(os_error_text(EEXIST));
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace zl
