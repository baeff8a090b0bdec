// Runs one file helper on the command line so that a script can time it and read its peak memory
// beside the plain tools; also writes the archive that the unpacking is measured on.
//   files-bench sha256 FILE
//   files-bench sha1 FILE
//   files-bench unzip ARCHIVE DEST
//   files-bench untar ARCHIVE DEST          (a gzip tar archive)
//   files-bench make-zip ARCHIVE COUNT TOTAL_BYTES
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/archive/tar_gz.h"
#include "core/archive/unzip.h"
#include "core/files/digest.h"
#include "core/files/file_helpers.h"
#include "support/zip_writer.h"

namespace {

// Blocks of pseudo-random bytes between blocks of repeated text: about 60% of the data does not
// compress, like the jars and images of a pack.
std::string file_data(std::size_t size, std::uint64_t& state) {
  static const std::string text =
      "{\"id\": \"block\", \"parent\": \"minecraft:block/cube_all\", \"textures\": {\"all\": \"mod:block/x\"}}\n";
  std::string out;
  out.reserve(size + 8);
  std::size_t block = 0;
  while (out.size() < size) {
    const std::size_t end = std::min(size, out.size() + 4096);
    if (block++ % 5 < 3) {
      while (out.size() < end) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        out.append(reinterpret_cast<const char*>(&state), 8);
      }
    } else {
      while (out.size() < end) out += text;
    }
    out.resize(end);
  }
  return out;
}

int make_zip(const char* archive, std::size_t count, std::uint64_t total) {
  std::ofstream out(archive, std::ios::binary | std::ios::trunc);
  zl::test::ZipWriter writer(out);
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const std::uint64_t average = total / count;
  if (average < 10) return 2;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 50 == 0) writer.add({.name = "dir" + std::to_string(i / 50) + "/"});
    // Sizes from a tenth to nearly twice the average, so small and large files mix.
    const std::uint64_t size = average / 10 + (state % (average * 18 / 10));
    const std::string name = "dir" + std::to_string(i / 50) + "/file" + std::to_string(i) + ".bin";
    writer.add({.name = name, .data = file_data(static_cast<std::size_t>(size), state), .method = 8});
  }
  writer.finish();
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "sha256" && argc == 3) {
    const auto digest = zl::sha256_file(argv[2]);
    if (!digest.ok()) return std::fprintf(stderr, "%s\n", digest.error().c_str()), 1;
    std::printf("%s  %s\n", digest->c_str(), argv[2]);
    return 0;
  }
  if (mode == "sha1" && argc == 3) {
    const auto digest = zl::digest_file(argv[2], zl::DigestAlgorithm::Sha1);
    if (!digest.ok()) return std::fprintf(stderr, "%s\n", digest.error().c_str()), 1;
    std::printf("%s  %s\n", digest->c_str(), argv[2]);
    return 0;
  }
  if ((mode == "unzip" || mode == "untar") && argc == 4) {
    const auto result = mode == "unzip" ? zl::unzip_to_dir(argv[2], argv[3]) : zl::extract_tar_gz(argv[2], argv[3]);
    if (!result.ok()) return std::fprintf(stderr, "%s\n", result.error().c_str()), 1;
    return 0;
  }
  if (mode == "make-zip" && argc == 5) {
    const std::size_t count = std::strtoull(argv[3], nullptr, 10);
    if (count == 0) return 2;
    return make_zip(argv[2], count, std::strtoull(argv[4], nullptr, 10));
  }
  std::fprintf(
      stderr,
      "usage: files-bench sha256 FILE | sha1 FILE | unzip ARCHIVE DEST | untar ARCHIVE DEST | make-zip ARCHIVE "
      "COUNT TOTAL_BYTES\n");
  return 2;
}
