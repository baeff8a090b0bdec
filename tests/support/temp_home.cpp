/*
 * Swaps the process's HOME and XDG_DATA_HOME for a test and restores them, so overlapping objects
 * must end in reverse order.
 */
#include "support/temp_home.h"

#include <cstdlib>
#include <string>

namespace zl::test {
namespace {

std::optional<std::string> get_env(const char* name) {
  const char* v = std::getenv(name);
  // Copied, since a later setenv may invalidate the pointer; nullopt keeps unset apart from empty.
  return v ? std::optional<std::string>(v) : std::nullopt;
}

void restore_env(const char* name, const std::optional<std::string>& v) {
  if (v) {
    ::setenv(name, v->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

}  // namespace

TempHome::TempHome() : home_(make_temp_dir()), old_home_(get_env("HOME")), old_xdg_(get_env("XDG_DATA_HOME")) {
  ::setenv("HOME", home_.c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
}

TempHome::~TempHome() {
  restore_env("HOME", old_home_);
  restore_env("XDG_DATA_HOME", old_xdg_);
  std::error_code ec;
  std::filesystem::remove_all(home_, ec);
}

}  // namespace zl::test
