#pragma once
// Small trees of files, folders and links made for one test, and a way to read one back.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace zl::test {

struct TreeEntry {
  enum Kind { File, Dir, Link };
  std::string path;  // relative to the tree's root
  Kind kind = File;
  std::string content;  // a file's bytes, or a link's target
};

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline void make_tree(const std::filesystem::path& root, const std::vector<TreeEntry>& entries) {
  for (const auto& e : entries) {
    const auto p = root / e.path;
    switch (e.kind) {
      case TreeEntry::File:
        write_bytes(p, e.content);
        break;
      case TreeEntry::Dir:
        std::filesystem::create_directories(p);
        break;
      case TreeEntry::Link:
        std::filesystem::create_directories(p.parent_path());
        std::filesystem::create_symlink(e.content, p);
        break;
    }
  }
}

// Every entry under `root` (links not followed): "d" for a folder, "l:<target>" for a link, and a
// file's bytes.
inline std::map<std::string, std::string> read_tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(root).string();
    if (it->is_symlink()) {
      out[rel] = "l:" + std::filesystem::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[rel] = "d";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return out;
}

}  // namespace zl::test
