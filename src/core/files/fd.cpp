/*
 * Wraps raw descriptors so that each has one owner, and turns failed system calls into error text.
 * Moving or releasing leaves -1 behind, the mark for owning nothing. The read and write loops
 * borrow a plain descriptor and never close it.
 */
#include "core/files/fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/files/fs.h"

namespace zl {

Fd::Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) reset(std::exchange(other.fd_, -1));
  return *this;
}

Fd::~Fd() { reset(); }

// Closes what is held before taking the new descriptor; with the default of -1 it just lets go.
void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int Fd::release() { return std::exchange(fd_, -1); }

Result<void> Fd::close() {
  // Given up before closing, so the destructor cannot close the same number again, even after an
  // error.
  const int fd = std::exchange(fd_, -1);
  // After EINTR the descriptor is gone on Linux; retrying could close someone else's.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return fail(os_error_text(errno));
  return {};
}

Result<Fd> open_fd(const std::filesystem::path& path, int flags, unsigned mode) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(os_error_text(errno));
  return Fd(fd);
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    // Drops what was written: after 3 of 10 bytes, the next turn writes the other 7.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> write_all(int fd, const unsigned char* data, std::size_t size) {
  return write_all(fd, std::string_view(reinterpret_cast<const char*>(data), size));
}

Result<std::size_t> read_some(int fd, void* buf, std::size_t size) {
  while (true) {
    const ssize_t n = ::read(fd, buf, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(os_error_text(errno));
  }
}

Result<std::size_t> read_up_to(int fd, void* buf, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buf);
  std::size_t got = 0;
  while (got < size) {
    ZL_TRY(const std::size_t n, read_some(fd, bytes + got, size - got));
    // A short read alone is not the end, as pipes often give less than asked; only a zero count
    // stops early.
    if (n == 0) break;
    got += n;
  }
  return got;
}

}  // namespace zl
