// The ZIP reader and the extraction: any archive is read without a fault, and extracting it writes
// nothing outside the destination and makes no symbolic link. The archive is written to a file in a
// private folder, extracted into a folder a few levels below it, and the folder is emptied after;
// an absolute entry name that was not there before must still not be there after.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "check.h"
#include "core/archive/unzip.h"
#include "core/archive/zip_reader.h"
#include "core/files/file_helpers.h"

using zl::fuzz::check;
namespace fs = std::filesystem;

namespace {

// Archives whose entries declare more are skipped: the run tests the reader, not the disk.
constexpr std::uint64_t kMaxDeclaredBytes = std::uint64_t{64} << 20;
constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

struct Sandbox {
  fs::path root;
  fs::path archive;
  fs::path outer;  // the first folder of the chain that leads to the destination
  fs::path dest;   // deep enough that a name climbing a few levels would land inside root
  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "zl-zip-fuzz-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "a private folder can be made");
    root = pattern;
    archive = root / "in.zip";
    outer = root / "a";
    dest = outer / "b" / "c" / "d" / "dest";
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Sandbox& sandbox() {
  static Sandbox box;
  return box;
}

bool within(const fs::path& path, const fs::path& folder) {
  const auto rel = path.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

// Reads every entry to its end, its first fault, or past the size limit.
void read_all_entries(const zl::ZipArchive& zip) {
  const std::unique_ptr<unsigned char[]> buf(new unsigned char[kBufferSize]);
  for (std::size_t i = 0; i < zip.entries.size(); ++i) {
    auto reader = zl::open_zip_entry(zip, i);
    if (!reader.ok()) continue;
    std::uint64_t total = 0;
    while (total <= kMaxDeclaredBytes) {
      const auto n = zl::read_zip_entry(*reader, buf.get(), kBufferSize);
      if (!n.ok() || *n == 0) break;
      check(*n <= kBufferSize, "a read fills at most the buffer");
      total += *n;
    }
  }
}

void check_nothing_escaped(const Sandbox& box) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(box.root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path& p = it->path();
    check(!it->is_symlink(), "extraction makes no symbolic link");
    const bool chain = p == box.archive || p == box.dest || (within(box.dest, p) && it->is_directory());
    check(chain || within(p, box.dest), "extraction writes nothing outside the destination");
  }
  check(!ec, "the private folder can be listed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Sandbox& box = sandbox();
  {
    std::ofstream out(box.archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    check(static_cast<bool>(out.flush()), "the archive can be written");
  }
  auto zip = zl::open_zip_archive(box.archive);
  if (zip.ok()) {
    std::uint64_t declared = 0;
    for (const auto& entry : zip->entries) declared += std::min(entry.uncompressed_size, kMaxDeclaredBytes + 1);
    if (declared > kMaxDeclaredBytes) return 0;
    read_all_entries(*zip);
    std::vector<fs::path> absent;
    for (const auto& entry : zip->entries) {
      std::error_code ec;
      const fs::path named(entry.name);
      if (named.is_absolute() && !fs::exists(fs::symlink_status(named, ec))) absent.push_back(named);
    }
    fs::create_directories(box.dest);
    (void)zl::unzip_to_dir(box.archive, box.dest);
    check_nothing_escaped(box);
    for (const auto& named : absent) {
      std::error_code ec;
      check(!fs::exists(fs::symlink_status(named, ec)), "extraction writes nothing at an absolute name");
    }
  }
  std::error_code ec;
  fs::remove_all(box.outer, ec);
  fs::remove(box.archive, ec);
  return 0;
}
