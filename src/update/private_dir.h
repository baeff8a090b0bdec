#pragma once
// A folder that only this user can enter, made fresh for one update and removed with it.
#include <filesystem>
#include <string_view>
#include <utility>

#include "core/result.h"

namespace zl {

class PrivateDir {
 public:
  PrivateDir() = default;
  explicit PrivateDir(std::filesystem::path path) : path_(std::move(path)) {}
  PrivateDir(PrivateDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  PrivateDir& operator=(PrivateDir&& other) noexcept;
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  ~PrivateDir();  // removes the folder and everything in it, without following links

  const std::filesystem::path& path() const { return path_; }
  // Leaves the folder where it is when the object goes.
  void keep() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

// A new folder with mode 0700 in `parent`, named `prefix` and six random characters.
Result<PrivateDir> make_private_dir(const std::filesystem::path& parent, std::string_view prefix);

}  // namespace zl
