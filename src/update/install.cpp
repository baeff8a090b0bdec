#include "update/install.h"

#include <system_error>

#include "core/files/fs.h"

namespace zl {

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot find the running program: " + os_error_text(ec));
  return path;
}

Result<void> install_update(const std::filesystem::path&, const std::filesystem::path&) {
  return fail("installing a launcher update is not built yet");
}

}  // namespace zl
