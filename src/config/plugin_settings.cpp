/*
 * Builds the plug-in settings, whose one entry switches the updater on with the built-in public
 * key.
 */
#include "config/plugin_settings.h"

#include "app/settings.h"

namespace zl {

Json plugin_settings() {
  Json updater = Json::object();
  updater["pubkey"] = builtin_settings().updaterPubkey;
  updater["active"] = true;
  Json plugins = Json::object();
  plugins["updater"] = std::move(updater);
  return plugins;
}

}  // namespace zl
