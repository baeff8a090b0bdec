/*
 * Yields the path of a usable java: an installed runtime that holds one is reused, otherwise a new
 * one is downloaded, verified, unpacked and moved into place. The archive must match its published
 * digest before any of it is unpacked. Unpacking happens in a staging folder, and a rename then
 * makes the finished runtime visible in one step.
 */
#include "install/java_runtime.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "app/downloads.h"
#include "app/events.h"
#include "core/archive/tar_gz.h"
#include "core/archive/unzip.h"
#include "core/files/fd.h"
#include "core/files/file_helpers.h"
#include "core/files/fs.h"
#include "core/files/remove_tree.h"
#include "install/find_java.h"
#include "install/published_digest.h"

namespace zl {
namespace {

constexpr const char* kRuntimePath = "/v3/binary/latest/17/ga/mac/x64/jre/hotspot/normal/eclipse";
constexpr const char* kNoJava = "No se encontro java despues de extraer";

enum class ArchiveKind { Gzip, Zip };

// Tells the format by the first two bytes, since the fixed name java17.archive says nothing about
// it: 1F 8B is gzip, the letters PK are ZIP. A file shorter than two bytes is an error.
Result<ArchiveKind> archive_kind(const std::filesystem::path& archive) {
  ZL_TRY(const Fd file, open_fd(archive, O_RDONLY));
  std::array<unsigned char, 2> head{};
  ZL_TRY(const std::size_t got, read_up_to(file.get(), head.data(), head.size()));
  if (got < head.size()) return fail("failed to fill whole buffer");
  if (head[0] == 0x1F && head[1] == 0x8B) return ArchiveKind::Gzip;
  if (head[0] == 'P' && head[1] == 'K') return ArchiveKind::Zip;
  return fail("Formato de archivo no soportado");
}

// Unpacks into a fresh folder beside "java17" and moves it into place once it holds a `java`.
Result<void> unpack_runtime(AppHandle& app, const Layout& layout, const std::filesystem::path& archive,
                            std::uint64_t max_bytes) {
  ZL_TRY(const ArchiveKind kind, archive_kind(archive));
  ZL_TRY(const auto staging, create_fresh_dir(layout.java_runtime_staging_dir(), 0777));
  // The lambda gives every early return, those inside ZL_TRY_VOID included, one common exit, so
  // the cleanup after it sees each failure.
  auto unpacked = [&]() -> Result<void> {
    ZL_TRY_VOID(kind == ArchiveKind::Gzip ? extract_tar_gz(archive, staging, max_bytes)
                                          : unzip_to_dir(archive, staging, max_bytes));
    emit_install_progress(app, "java", 55.0F, "Preparando Java 17");
    if (!find_java_binary(staging)) return fail(kNoJava);
    // A rename needs both folders on one file system and fails when the target is a directory that
    // isn't empty.
    if (::rename(staging.c_str(), layout.java_runtime_dir().c_str()) != 0) {
      const int err = errno;
      // Another install running beside this one may have put its runtime in place first.
      if (!find_java_binary(layout.java_runtime_dir())) return fail(os_error_text(err));
      // The runtime already in place is used, so this copy is surplus and the call still succeeds.
      remove_tree_forcibly(staging);
    }
    return {};
  }();
  if (!unpacked.ok()) remove_tree_forcibly(staging);
  return unpacked;
}

}  // namespace

Result<std::string> ensure_java_runtime(AppHandle& app, const Layout& layout, const Scratch& scratch,
                                        const DownloadTuning& tuning, std::uint64_t max_unpacked_bytes) {
  const auto runtime = layout.java_runtime_dir();
  if (entry_exists(runtime)) {
    if (auto java = find_java_binary(runtime)) return std::move(*java);
  }
  // Whatever is there holds no java, and a leftover folder with content would block the rename in
  // unpack_runtime.
  remove_tree_forcibly(runtime);
  ZL_TRY_VOID(create_dir_all(layout.runtime_dir()));

  const std::string address = app.settings().adoptiumBase + kRuntimePath;
  const auto archive = scratch.java_archive();
  std::optional<std::string> release;
  DownloadRequest request{.url = address, .target = archive};
  // Runs during the download and keeps the first redirect's target; without a redirect, release
  // stays empty and the checksum address is built from the original one.
  request.on_reply = [&release](const HttpHead& head) { release = head.first_redirect; };
  ZL_TRY_VOID(download_to_file_with_progress(app, request, 10.0F, 50.0F, "java", "Descargando Java 17", tuning));

  // The API answers with a redirect to the release file, and the release's checksum sits beside it.
  const std::string checksum_address = release.value_or(address) + ".sha256.txt";
  ZL_TRY(const std::string expected,
         fetch_published_digest(app.settings(), checksum_address, scratch.java_archive_checksum(),
                                DigestAlgorithm::Sha256, tuning));
  ZL_TRY_VOID(check_file_digest(archive, DigestAlgorithm::Sha256, expected));

  ZL_TRY_VOID(unpack_runtime(app, layout, archive, max_unpacked_bytes));
  // Searched again because the path found while unpacking lay in the staging folder, which no
  // longer exists under that name.
  auto java = find_java_binary(runtime);
  if (!java) return fail(kNoJava);
  return std::move(*java);
}

}  // namespace zl
