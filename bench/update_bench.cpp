// The self-update's download and signature check, for update_bench.sh:
//   update-bench idle                          nothing: the program's own resident size
//   update-bench fetch URL PUBLIC_KEY SIGNATURE  the archive at URL downloaded into a private folder
//                                              (with the progress arithmetic of every chunk), then
//                                              checked against the minisign files PUBLIC_KEY and
//                                              SIGNATURE, as update_launcher does
#include <cstdio>
#include <string>

#include "app/settings.h"
#include "core/base64.h"
#include "core/files/fs.h"
#include "update/download_progress.h"
#include "update/minisign.h"
#include "update/private_dir.h"
#include "update/update_download.h"

namespace {

zl::Result<void> fetch_and_verify(const std::string& url, const char* public_key, const char* signature) {
  ZL_TRY(const auto key_file, zl::read_file(public_key));
  ZL_TRY(const auto sig_file, zl::read_file(signature));
  ZL_TRY(const auto key, zl::read_minisign_public_key(zl::base64_encode(key_file)));
  ZL_TRY(const auto sig, zl::read_minisign_signature(zl::base64_encode(sig_file)));
  ZL_TRY(const auto folder, zl::make_private_dir(std::filesystem::temp_directory_path(), "zelto-update-"));
  zl::UpdateDownloadProgress progress;
  float last = 0;
  const auto on_chunk = [&](std::uint64_t length, std::optional<std::uint64_t> total) {
    last = zl::add_download_chunk(progress, length, total).percent.value_or(last);
  };
  ZL_TRY(const auto download, zl::download_update(zl::builtin_settings(), url, folder.path(), on_chunk));
  if (last != 90.0F) return zl::fail("the progress did not reach 90");
  return zl::verify_minisign(key, sig, download.archive, download.digest);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "idle" && argc == 2) return 0;
  if (mode != "fetch" || argc != 5) {
    std::fprintf(stderr, "usage: update-bench idle | fetch URL PUBLIC_KEY SIGNATURE\n");
    return 2;
  }
  const auto r = fetch_and_verify(argv[2], argv[3], argv[4]);
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  return 0;
}
