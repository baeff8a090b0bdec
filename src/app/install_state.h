#pragma once
// installed.json: the record of a completed installation, and the install state answered to the page.
#include <optional>
#include <string>

#include "app/layout.h"
#include "core/json/record.h"
#include "core/result.h"

namespace zl {

struct StoredState {
  std::optional<std::string> version;
  std::optional<std::string> javaPath;
  std::optional<std::string> fabricVersion;  // the Fabric loader version
};

struct InstallState {
  std::string installDir;
  std::optional<std::string> installedVersion;
  std::optional<std::string> javaPath;
  std::optional<std::string> fabricVersion;
  std::string gameDir;
};

const RecordDef<StoredState>& stored_state_def();
const RecordDef<InstallState>& install_state_def();
std::string to_json(const InstallState& s);

// installed.json in the layout's install directory, which must exist.
Result<void> write_install_state(const Layout& layout, const std::string& version, const std::string& java_path,
                                 const std::string& fabric_version, const std::optional<std::string>& source_url);
std::optional<StoredState> read_install_state(const Layout& layout);
// What the page is told of the installation in `layout`.
Result<InstallState> get_install_state(const Layout& layout);

}  // namespace zl
