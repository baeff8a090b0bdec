/*
 * Merges the launcher's needs into the core mod's settings: it reads the present file, changes a
 * few keys in memory and replaces the file whole. manifestUrl is overwritten on each call, while
 * an existing strictMods value is kept and allowExtraMods only grows.
 */
#include "install/orvikcore_config.h"

#include <sys/stat.h>

#include <string>

#include "core/files/fs.h"
#include "core/json/json.h"
#include "core/text.h"

namespace zl {
namespace {

// Only string items are compared, so repeated runs add no duplicates and items of other types stay
// untouched.
void append_unless_listed(Json& list, const std::string& entry) {
  for (const auto& item : list) {
    if (item.is_string() && item.get_ref<const std::string&>() == entry) return;
  }
  list.push_back(entry);
}

}  // namespace

Result<void> ensure_orvikcore_config(const Settings& settings, const Layout& layout, const PackManifest& manifest) {
  const auto file = layout.orvikcore_config();
  ZL_TRY_VOID(create_dir_all(file.parent_path()));

  Json config = Json::object();
  unsigned mode = 0666;
  bool keep_mode = false;
  struct stat st {};
  // When stat fails, the defaults stand: an empty object and mode 0666.
  if (::stat(file.c_str(), &st) == 0) {
    ZL_TRY(const std::string text, read_file(file));
    if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    auto parsed = parse_json(text);
    if (parsed.ok() && parsed->is_object()) config = std::move(parsed).value();
    // The file is rewritten in place of the old one; it keeps the permissions it had.
    mode = st.st_mode & 0777U;
    keep_mode = true;
  }

  config["manifestUrl"] = settings.modDataBase + "/moddata/orvikcore-manifest.json";
  if (!config.contains("strictMods")) config["strictMods"] = true;
  if (!config.contains("allowExtraMods")) config["allowExtraMods"] = Json::array();
  Json& extra = config["allowExtraMods"];
  // A value of another type is left as it is, with nothing appended.
  if (extra.is_array()) {
    append_unless_listed(extra, "orvik_auth");
    // Must match the name fabric_api_jar_name builds: version 0.92.0 gives fabric-api-0.92.0.jar
    // in both places.
    if (manifest.fabricVersion) append_unless_listed(extra, "fabric-api-" + *manifest.fabricVersion + ".jar");
  }
  return replace_file(file, write_json_pretty(config), mode, keep_mode);
}

}  // namespace zl
