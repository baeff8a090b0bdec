// Downloads for the benchmark scripts:
//   download-bench idle                         nothing: the program's own resident size
//   download-bench fetch URL TARGET             one download_to_file
//   download-bench plan BASE SIZES DIR          prints "URL TARGET SIZE SHA1" for each size (one a
//                                               line in SIZES), the bytes bulk-server sends for it
//   download-bench many PLAN                    every line of PLAN on one downloader, each checked
//                                               against its size and SHA-1
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/files/digest.h"
#include "core/net/download.h"

namespace {

// bulk-server's block, repeated.
char served_byte(std::size_t offset) {
  const std::size_t i = offset % (std::size_t{1} << 20);
  return static_cast<char>((i * 131 + i / 7) & 0xFF);
}

int plan(const std::string& base, const char* sizes_file, const std::string& dir) {
  std::ifstream sizes(sizes_file);
  std::size_t size = 0;
  for (std::size_t n = 0; sizes >> size; ++n) {
    zl::Hasher hasher = zl::make_hasher(zl::DigestAlgorithm::Sha1).value();
    std::string piece;
    for (std::size_t at = 0; at < size; at += piece.size()) {
      piece.resize(std::min<std::size_t>(size - at, 65536));
      for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = served_byte(at + i);
      zl::hasher_update(hasher, piece);
    }
    const std::string name = std::to_string(n);
    std::printf("%s/sized/%zu/%s %s/%02zx/%s %zu %s\n", base.c_str(), size, name.c_str(), dir.c_str(), n % 256,
                name.c_str(), size, zl::hasher_finish_hex(hasher).c_str());
  }
  return 0;
}

int many(const char* plan_file) {
  auto downloader = zl::make_downloader(zl::builtin_settings());
  if (!downloader.ok()) return std::fprintf(stderr, "%s\n", downloader.error().c_str()), 1;
  std::ifstream in(plan_file);
  std::string url;
  std::string target;
  std::uint64_t size = 0;
  std::string sha1;
  while (in >> url >> target >> size >> sha1) {
    const zl::DownloadSpec spec{
        .url = url, .target = target, .expected = zl::Digest{zl::DigestAlgorithm::Sha1, sha1}, .size = size};
    const auto r = zl::download(*downloader, spec);
    if (!r.ok()) return std::fprintf(stderr, "%s\n", r.error().c_str()), 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "idle" && argc == 2) return 0;
  if (mode == "plan" && argc == 5) return plan(argv[2], argv[3], argv[4]);
  if (mode == "many" && argc == 3) return many(argv[2]);
  if (mode != "fetch" || argc != 4) {
    std::fprintf(stderr, "usage: download-bench idle | fetch URL TARGET | plan BASE SIZES DIR | many PLAN\n");
    return 2;
  }
  const auto r = zl::download_to_file(zl::builtin_settings(), argv[2], argv[3]);
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  return 0;
}
