#pragma once
// The fixed description of the program that the shell runs: identity, window, what the page may
// ask of the shell, plug-in settings, the page's files and the window icon.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "core/result.h"
#include "core/semver.h"

namespace zl {

struct AppIdentity {
  std::string productName;
  std::string versionText;
  SemVer version;
  std::string identifier;
  std::string packageName;
  std::string packageDescription;
  std::string packageAuthors;
  std::string moduleName;
};

struct WindowPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct WindowConfig {
  std::string label;
  std::string title;
  std::string url;  // a page of the embedded files, relative to the origin's root
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<WindowPosition> position;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool decorations = true;
  bool focus = true;
  bool focusable = true;
  bool shadow = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool alwaysOnTop = false;
  bool alwaysOnBottom = false;
  bool dragDropEnabled = true;
  bool devtools = false;
};

// A named permission: either a set of other permissions or an allowance of shell commands,
// each command written "module:command".
struct PermissionSet {
  std::string identifier;
  std::vector<std::string> permissions;
  std::vector<std::string> commands;
};

// Grants permissions to the pages of the listed windows; local pages only unless `remote`.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  bool remote = false;
  std::vector<std::string> permissions;
};

struct SecurityConfig {
  std::optional<std::string> csp;
  std::optional<std::string> devCsp;
  std::vector<Capability> capabilities;
  std::vector<PermissionSet> permissionSets;
};

// One page file as stored: brotli-compressed, keyed by its path with a leading slash.
struct EmbeddedAsset {
  std::string key;
  std::string contentType;
  std::string compressed;
};

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string rgba;  // width * height * 4 bytes, rows top to bottom
};

struct AppConfig {
  AppIdentity identity;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  Json plugins;  // plug-in name -> its settings object
  std::vector<EmbeddedAsset> assets;
  RgbaImage windowIcon;
  std::vector<std::string> scriptModules;  // modules of the global script object
};

// Builds the whole configuration; fails only when the built-in version text is not a semantic
// version.
Result<AppConfig> main_inner();

}  // namespace zl
