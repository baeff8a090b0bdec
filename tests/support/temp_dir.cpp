/*
 * Makes temporary folders and measures files for tests; ScratchDir ties a folder's life to an
 * object's.
 */
#include "support/temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace zl::test {

std::filesystem::path make_temp_dir() {
  // mkdtemp fills in the X's in place, so it needs a writable string.
  std::string templ = (std::filesystem::temp_directory_path() / "zelto-test-XXXXXX").string();
  const char* made = ::mkdtemp(templ.data());
  if (made == nullptr) std::abort();
  return made;
}

unsigned file_mode(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777U;
}

std::uintmax_t disk_taken(const std::filesystem::path& root) {
  const auto taken = [](const std::filesystem::path& p) -> std::uintmax_t {
    // lstat counts a link itself, not its target. st_blocks is in 512-byte units, so 8 blocks are
    // 4096 bytes and holes cost nothing.
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_blocks) * 512 : 0;
  };
  std::uintmax_t out = taken(root);
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root, ec)) out += taken(e.path());
  return out;
}

ScratchDir::ScratchDir() : path_(make_temp_dir()) {}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace zl::test
