#pragma once
// An owned file descriptor and the loops every writer and reader of raw descriptors needs.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zl {

// Closes on destruction; `close()` closes now and reports what close says, since closing a written
// file can report a late write error (a full disk on some file systems).
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept;
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd = -1);
  int release();
  Result<void> close();

 private:
  int fd_ = -1;
};

// open(2) with O_CLOEXEC added; fails with the I/O error's text.
Result<Fd> open_fd(const std::filesystem::path& path, int flags, unsigned mode = 0);

// Writes every byte, retrying short writes and interruptions.
Result<void> write_all(int fd, std::string_view bytes);
Result<void> write_all(int fd, const unsigned char* data, std::size_t size);

// One read(2), retried on interruption: the count read, 0 at the end.
Result<std::size_t> read_some(int fd, void* buf, std::size_t size);

// Reads until `size` bytes are in `buf` or the file ends: the count read, less than `size` only at
// the end.
Result<std::size_t> read_up_to(int fd, void* buf, std::size_t size);

}  // namespace zl
