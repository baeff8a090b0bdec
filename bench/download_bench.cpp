// Downloads for the benchmark scripts:
//   download-bench idle                         nothing: the program's own resident size
//   download-bench fetch URL TARGET             one download_to_file
//   download-bench plan BASE SIZES DIR          prints "URL TARGET SIZE SHA1" for each size (one a
//                                               line in SIZES), the bytes bulk-server sends for it
//   download-bench many PLAN                    every line of PLAN on one downloader, each checked
//                                               against its size and SHA-1
//   download-bench asset-plan INDEX OUT         rewrites an asset index for bulk-server's objects:
//                                               each distinct hash of INDEX becomes a generated object
//                                               of the same size (OUT: the new index); prints
//                                               "HASH SIZE START" for each object (bulk-server --objects)
//   download-bench assets INSTALL BASE CA       ensure_assets for the install directory INSTALL, whose
//                                               game/assets/indexes/5.json is in place, from the
//                                               asset store BASE (trusting the PEM file CA)
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "app/app_handle.h"
#include "app/downloads.h"
#include "app/layout.h"
#include "core/files/digest.h"
#include "core/files/fs.h"
#include "core/json/json.h"
#include "core/json/lookup.h"
#include "core/net/download.h"
#include "launch/assets.h"
#include "launch/version_document.h"

namespace {

// bulk-server's block, repeated.
char served_byte(std::size_t offset) {
  const std::size_t i = offset % (std::size_t{1} << 20);
  return static_cast<char>((i * 131 + i / 7) & 0xFF);
}

std::string served_sha1(std::size_t start, std::size_t size) {
  zl::Hasher hasher = zl::make_hasher(zl::DigestAlgorithm::Sha1).value();
  std::string piece;
  for (std::size_t at = 0; at < size; at += piece.size()) {
    piece.resize(std::min<std::size_t>(size - at, 65536));
    for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = served_byte(start + at + i);
    zl::hasher_update(hasher, piece);
  }
  return zl::hasher_finish_hex(hasher);
}

int plan(const std::string& base, const char* sizes_file, const std::string& dir) {
  std::ifstream sizes(sizes_file);
  std::size_t size = 0;
  for (std::size_t n = 0; sizes >> size; ++n) {
    const std::string name = std::to_string(n);
    std::printf("%s/sized/%zu/%s %s/%02zx/%s %zu %s\n", base.c_str(), size, name.c_str(), dir.c_str(), n % 256,
                name.c_str(), size, served_sha1(0, size).c_str());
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
    const zl::DownloadRequest request{
        .url = url, .target = target, .expected = zl::Digest{zl::DigestAlgorithm::Sha1, sha1}, .size = size};
    const auto r = zl::download(*downloader, request);
    if (!r.ok()) return std::fprintf(stderr, "%s\n", r.error().c_str()), 1;
  }
  return 0;
}

// Objects of the same hash in the index stay one object; each other one starts elsewhere in the
// block (65537 is odd, so the starts differ for the first 2^20 objects) and so has its own hash.
int asset_plan(const char* index_file, const char* out_file) {
  auto text = zl::read_file(index_file);
  if (!text.ok()) return std::fprintf(stderr, "%s\n", text.error().c_str()), 1;
  auto index = zl::parse_json(*text);
  if (!index.ok()) return std::fprintf(stderr, "%s\n", index.error().c_str()), 1;
  std::map<std::string, std::string> renamed;
  for (auto& item : (*index)["objects"].items()) {
    zl::Json& entry = item.value();
    const std::string old_hash = entry["hash"];
    auto [it, added] = renamed.try_emplace(old_hash);
    if (added) {
      const std::size_t size = entry["size"];
      const std::size_t start = renamed.size() * 65537 % (std::size_t{1} << 20);
      it->second = served_sha1(start, size);
      std::printf("%s %zu %zu\n", it->second.c_str(), size, start);
    }
    entry["hash"] = it->second;
  }
  std::ofstream(out_file, std::ios::binary) << zl::write_json(*index);
  return 0;
}

struct BenchApp : zl::AppHandle {
  zl::Settings s;
  void emit(const std::string& /*event*/, const std::string& /*payload*/) override {}
  void run_on_main_thread(std::function<void()> task) override { task(); }
  void minimize_window(const std::string& /*label*/) override {}
  const zl::Settings& settings() const override { return s; }
};

int assets(const char* install_dir, const char* base, const char* ca_file) {
  BenchApp app;
  app.s = zl::builtin_settings();
  app.s.assetStoreBase = base;
  app.s.extraCaFile = ca_file;
  const zl::Json version{{"assetIndex", {{"id", "5"}, {"url", std::string(base) + "indexes/5.json"}}}};
  const auto r = zl::ensure_assets(app, zl::Layout{install_dir}, zl::read_version_document(version));
  if (!r.ok()) return std::fprintf(stderr, "%s\n", r.error().c_str()), 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "idle" && argc == 2) return 0;
  if (mode == "plan" && argc == 5) return plan(argv[2], argv[3], argv[4]);
  if (mode == "many" && argc == 3) return many(argv[2]);
  if (mode == "asset-plan" && argc == 4) return asset_plan(argv[2], argv[3]);
  if (mode == "assets" && argc == 5) return assets(argv[2], argv[3], argv[4]);
  if (mode != "fetch" || argc != 4) {
    std::fprintf(stderr,
                 "usage: download-bench idle | fetch URL TARGET | plan BASE SIZES DIR | many PLAN\n"
                 "       | asset-plan INDEX OUT | assets INSTALL BASE CA\n");
    return 2;
  }
  const auto r = zl::download_to_file(zl::builtin_settings(), argv[2], argv[3]);
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  return 0;
}
