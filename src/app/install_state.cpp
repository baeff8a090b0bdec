/*
 * Writes what was installed to a JSON file and reads it back. Two record definitions tie JSON keys
 * to struct members: one for the stored file, one for the state that to_json gives out, which
 * get_install_state puts together from the file and the layout's paths.
 */
#include "app/install_state.h"

#include "core/clock.h"
#include "core/files/fs.h"

namespace zl {

const RecordDef<StoredState>& stored_state_def() {
  // Built on the first call and kept, so the returned reference stays valid. The keys must match
  // those write_install_state writes; sourceUrl and installedAt are in the file but have no member
  // here.
  static const RecordDef<StoredState> def{"StoredState",
                                          {{"version", nullptr, &StoredState::version},
                                           {"javaPath", nullptr, &StoredState::javaPath},
                                           {"fabricVersion", nullptr, &StoredState::fabricVersion}}};
  return def;
}

const RecordDef<InstallState>& install_state_def() {
  static const RecordDef<InstallState> def{"InstallState",
                                           {{"installDir", nullptr, &InstallState::installDir},
                                            {"installedVersion", nullptr, &InstallState::installedVersion},
                                            {"javaPath", nullptr, &InstallState::javaPath},
                                            {"fabricVersion", nullptr, &InstallState::fabricVersion},
                                            {"gameDir", nullptr, &InstallState::gameDir}}};
  return def;
}

std::string to_json(const InstallState& s) { return write_json(record_to_json(install_state_def(), s)); }

Result<void> write_install_state(const Layout& layout, const std::string& version, const std::string& java_path,
                                 const std::string& fabric_version, const std::optional<std::string>& source_url) {
  // The clock is read first, so its failure leaves the file untouched.
  ZL_TRY(const std::uint64_t now, unix_seconds_now());
  Json doc = Json::object();
  doc["version"] = version;
  doc["javaPath"] = java_path;
  doc["fabricVersion"] = fabric_version;
  // The key is written even without a source, with null as its value.
  doc["sourceUrl"] = source_url ? Json(*source_url) : Json(nullptr);
  doc["installedAt"] = now;
  return replace_file(layout.installed_json(), write_json_pretty(doc), 0666, false);
}

std::optional<StoredState> read_install_state(const Layout& layout) {
  return read_own_record_file(stored_state_def(), layout.installed_json());
}

Result<InstallState> get_install_state(const Layout& layout) {
  // Without a readable record the stored fields take their defaults, and the call still succeeds
  // with both directories filled in.
  const auto stored = read_install_state(layout).value_or(StoredState{});
  return InstallState{path_text(layout.install_dir), stored.version, stored.javaPath, stored.fabricVersion,
                      path_text(layout.game_dir())};
}

}  // namespace zl
