#include "core/files/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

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

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode, bool exact_mode) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temp = path;
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on one long concatenation.
  std::string name = ".";
  name += path.filename().string();
  name += ".tmp-";
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(counter.fetch_add(1));
  temp.replace_filename(name);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(os_error_text(errno));
  const auto abandon = [&](int err) -> Result<void> {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(os_error_text(err));
  };
  if (exact_mode && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) return abandon(errno);
  if (auto written = write_all(fd, bytes); !written.ok()) {
    ::close(fd);
    ::unlink(temp.c_str());
    return written.failure();
  }
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(os_error_text(err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(os_error_text(err));
  }
  return {};
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace zl
