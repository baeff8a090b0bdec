#include "update/private_dir.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/files/fs.h"
#include "core/files/remove_tree.h"

namespace zl {

PrivateDir& PrivateDir::operator=(PrivateDir&& other) noexcept {
  if (this != &other) {
    PrivateDir dropped(std::move(*this));
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

PrivateDir::~PrivateDir() {
  if (!path_.empty()) remove_tree_forcibly(path_);  // whatever is left of it is harmless
}

Result<PrivateDir> make_private_dir(const std::filesystem::path& parent, std::string_view prefix) {
  std::string templ = (parent / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp makes the folder with mode 0700 and a name nobody could have prepared.
  if (::mkdtemp(templ.data()) == nullptr)
    return fail("cannot create a folder in " + path_text(parent) + ": " + os_error_text(errno));
  return PrivateDir(templ);
}

}  // namespace zl
