// Throw-away stand-ins for the version, asset and library steps being built on another branch;
// deleted when that branch is merged.
#include <sys/stat.h>

#include "core/files/fs.h"
#include "core/json/lookup.h"
#include "launch/assets.h"
#include "launch/libraries.h"
#include "launch/version_files.h"

namespace zl {

// A missing file and malformed JSON both come back as a failed Result, with the error of the step
// that failed.
Result<Json> read_version_json(const Layout& layout, std::string_view id) {
  ZL_TRY(const std::string text, read_file(layout.version_json(id)));
  return parse_json(text);
}

// Nothing is fetched and the jar is not looked at: success means only that the version's JSON
// could be read and parsed.
Result<Json> ensure_version(const Settings&, const Layout& layout, std::string_view id) {
  return read_version_json(layout, id);
}

Result<std::filesystem::path> resolve_version_jar(const Layout& layout, std::string_view id,
                                                  std::string_view fallback_id) {
  // The version's own jar wins over the fallback's when both exist.
  if (std::filesystem::exists(layout.version_jar(id))) return layout.version_jar(id);
  if (std::filesystem::exists(layout.version_jar(fallback_id))) return layout.version_jar(fallback_id);
  return fail("No se encontro el jar de Minecraft");
}

Result<std::string> resolve_fabric_version_id(const Layout& layout, std::string_view loader_version) {
  if (!is_plain_name(loader_version)) return fail("No se encontro la version de Fabric");
  const std::string id = "fabric-loader-" + std::string(loader_version) + "-1.20.1";
  // Only the exact folder counts; no other loader version is searched for.
  if (std::filesystem::exists(layout.version_dir(id))) return id;
  return fail("No se encontro la version de Fabric");
}

// Succeeds without looking at the disk, so its result says nothing about which assets are present.
Result<void> ensure_assets(AppHandle&, const Layout&, const Json&) { return {}; }

// Joins the two lists in argument order and keeps duplicates. A document without a "libraries"
// list adds nothing.
std::vector<Json> collect_libraries(const Json& first, const Json& second) {
  std::vector<Json> out;
  // Pointers keep the loop from copying the two documents.
  for (const Json* doc : {&first, &second}) {
    if (const Json* list = list_at(*doc, "libraries")) out.insert(out.end(), list->begin(), list->end());
  }
  return out;
}

// Keeps the order of the entries. One without an artifact path, or whose file is absent, is left
// out without an error, so the answer can be shorter than the input.
Result<std::vector<std::filesystem::path>> ensure_libraries(AppHandle&, const Layout& layout,
                                                            const std::vector<Json>& entries,
                                                            const std::filesystem::path&) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : entries) {
    auto p = text_at_pointer(e, "/downloads/artifact/path");
    if (p && std::filesystem::exists(layout.libraries_dir() / *p)) out.push_back(layout.libraries_dir() / *p);
  }
  return out;
}

// The outcome of mkdir is not looked at, so a folder that is already there counts as success. Mode
// 0700 gives access to the owner alone.
Result<void> ensure_jna_dir() {
  ::mkdir(Layout::jna_dir().c_str(), 0700);
  return {};
}

Result<void> ensure_jna_native(const std::vector<std::filesystem::path>&) { return {}; }

}  // namespace zl
