#include "config/app_identity.h"

#include "core/settings.h"

// A test build sets another text to exercise the start-up failure.
#ifndef ZELTO_APP_VERSION_TEXT
#define ZELTO_APP_VERSION_TEXT "0.0.1"
#endif

namespace zl {

const char* app_version_text() { return ZELTO_APP_VERSION_TEXT; }

Result<AppIdentity> app_identity() {
  AppIdentity id;
  id.productName = "Zelto Launcher";
  id.versionText = app_version_text();
  auto version = parse_semver(id.versionText);
  if (!version.ok()) return fail("invalid version `" + id.versionText + "`: " + version.error());
  id.version = std::move(version).value();
  id.identifier = builtin_settings().appIdentifier;
  id.packageName = id.productName;
  id.packageDescription = "Zelto Launcher";
  id.packageAuthors = "";
  id.moduleName = "zeltolauncher";
  return id;
}

}  // namespace zl
