/*
 * Fills the identity from fixed texts, the program's version and the built-in settings. The
 * version is kept both as text and parsed.
 */
#include "config/app_identity.h"

#include "app/app_version.h"
#include "app/settings.h"

namespace zl {

Result<AppIdentity> app_identity() {
  AppIdentity id;
  id.productName = "Zelto Launcher";
  id.versionText = app_version_text();
  auto version = parse_semver(id.versionText);
  // Checked before value() is taken; the error quotes the text that did not parse.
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
