#include "launch/assets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "app/events.h"
#include "core/files/fs.h"
#include "core/json/lookup.h"
#include "launch/stage_downloads.h"

namespace zl {
namespace {

constexpr int kEventEveryKept = 250;
constexpr int kEventEveryFetched = 50;

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A hash names a folder and a file under objects/ and is part of an address.
bool is_valid_hash(std::string_view hash) {
  return hash.size() >= 2 && std::all_of(hash.begin(), hash.end(), is_ascii_alnum);
}

void emit_count(AppHandle& app, std::size_t count, std::size_t total) {
  emit_launch_progress(app, "assets", "Descargando assets " + std::to_string(count) + "/" + std::to_string(total));
}

// Whether the object must be fetched: it is missing, or the index gives a length that it does not
// have (then it is removed first). Its content is not looked at.
Result<bool> object_needs_fetch(const std::filesystem::path& file, std::optional<std::uint64_t> size) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return true;
  if (!size || static_cast<std::uint64_t>(st.st_size) == *size) return false;
  if (::unlink(file.c_str()) != 0) return fail(os_error_text(errno));
  return true;
}

}  // namespace

Result<void> ensure_assets(AppHandle& app, const Layout& layout, const VersionDocument& version) {
  if (entry_exists(layout.assets_marker())) return {};
  const auto& index_ref = version.asset_index;
  if (!index_ref) return fail("assetIndex missing");
  const auto& id = index_ref->id;
  if (!id) return fail("assetIndex id missing");
  const auto& url = index_ref->url;
  if (!url) return fail("assetIndex url missing");
  if (id->find('/') != std::string::npos || id->find('\0') != std::string::npos) {
    return fail("assetIndex id invalid: " + *id);
  }

  ZL_TRY_VOID(create_dir_all(layout.asset_indexes_dir()));
  ZL_TRY_VOID(create_dir_all(layout.asset_objects_dir()));
  StageDownloads stage{app.settings()};
  const std::filesystem::path index_file = layout.asset_index(*id);
  if (!entry_exists(index_file)) {
    ZL_TRY_VOID(fetch_checked(stage, *url, index_file, file_checks_of(index_ref->sha1, index_ref->size)));
  }
  ZL_TRY(const std::string index_text, read_file(index_file));
  ZL_TRY(const Json index, parse_json(index_text));
  const Json* objects = object_at(index, "objects");
  if (objects == nullptr) return fail("asset objects missing");

  const std::size_t total = std::max<std::size_t>(objects->size(), 1);
  std::size_t count = 0;
  emit_count(app, count, total);
  // Objects in byte order of the asset names: the value tree keeps its keys that way.
  for (const auto& item : objects->items()) {
    const auto hash = text_at(item.value(), "hash");
    if (!hash) return fail("asset hash missing");
    if (!is_valid_hash(*hash)) return fail("asset hash invalid: " + *hash);
    const FileChecks checks{Digest{DigestAlgorithm::Sha1, *hash}, file_checks_at(item.value()).size};
    const std::filesystem::path file = layout.asset_object(*hash);
    ZL_TRY(const bool fetch, object_needs_fetch(file, checks.size));
    if (fetch) {
      const std::string address = app.settings().assetStoreBase + hash->substr(0, 2) + "/" + *hash;
      ZL_TRY_VOID(fetch_checked(stage, address, file, checks));
    }
    ++count;
    if (count % (fetch ? kEventEveryFetched : kEventEveryKept) == 0) emit_count(app, count, total);
  }
  // Without the marker the next launch checks the store again, which costs time but loses nothing.
  (void)replace_file(layout.assets_marker(), "ok", 0666, false);
  return {};
}

}  // namespace zl
