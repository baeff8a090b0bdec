#pragma once
// Writes tar archives, gzip-compressed or not, for tests and benchmarks (libarchive's writer), with
// whatever names, modes and links a test needs: absolute names, "..", links that point outside.
#include <filesystem>
#include <string>
#include <vector>

namespace zl::test {

enum class TarType { File, Directory, Symlink, Hardlink };

struct TarItem {
  std::string name{};  // as stored
  std::string data{};  // a file's content
  TarType type = TarType::File;
  unsigned mode = 0644;  // permission bits, set-id and sticky bits included
  std::string link{};    // a symbolic link's target, or the name a hard link refers to
};

std::string make_tar(const std::vector<TarItem>& items, bool gzip = true);
void write_tar(const std::filesystem::path& path, const std::vector<TarItem>& items, bool gzip = true);

// `bytes` gzip-compressed, with no tar around them.
std::string make_gzip(const std::string& bytes);

}  // namespace zl::test
