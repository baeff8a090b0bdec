#pragma once
// Temporary folders for tests.
#include <cstdint>
#include <filesystem>
#include <string>

namespace zl::test {

// A new empty directory under the system's temporary directory.
std::filesystem::path make_temp_dir();

// Permission bits of a file.
unsigned file_mode(const std::filesystem::path& p);

// The space `root` and everything under it take on the disk; 0 where nothing lies there.
std::uintmax_t disk_taken(const std::filesystem::path& root);

// A new empty folder (make_temp_dir), removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace zl::test
