/*
 * Assembles the configuration from the builders of its parts. Identity and window icon are the two
 * steps that can fail; either failure ends the build with its error, and no partial configuration
 * is returned.
 */
#include "config/app_config.h"
#include "config/app_identity.h"
#include "config/capabilities.h"
#include "config/main_window.h"
#include "config/page_assets.h"
#include "config/plugin_settings.h"
#include "config/window_icon.h"

namespace zl {

Result<AppConfig> main_inner() {
  AppConfig c;
  ZL_TRY(c.identity, app_identity());
  c.windows.push_back(main_window_config());
  c.security = security_config();
  c.plugins = plugin_settings();
  c.assets = page_assets();
  ZL_TRY(c.windowIcon, window_icon());
  c.scriptModules = {"app",   "core", "dpi",  "event",   "image",         "menu",
                     "mocks", "path", "tray", "webview", "webviewWindow", "window"};
  return c;
}

}  // namespace zl
