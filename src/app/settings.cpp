/*
 * Gives access to the members of Settings by their JSON key, with one table behind setting,
 * getting and listing them. builtin_settings lays the configure-time pairs over the struct's
 * defaults once and then returns that same object. apply_settings_json feeds parsed pairs through
 * set_setting, so both sources are held to the same keys.
 */
#include "app/settings.h"

#include <utility>

#include "core/json/json.h"

namespace zl {
namespace {

// The pointer to member is tied to no object, so one row can read or write that field in whichever
// Settings it is applied to.
struct Entry {
  const char* key;
  std::string Settings::*member;
};

// A member without a row here cannot be reached by key: set_setting refuses it and get_setting
// returns null.
const Entry kEntries[] = {
    {"communityDomain", &Settings::communityDomain},
    {"communityWwwHost", &Settings::communityWwwHost},
    {"modDataHost", &Settings::modDataHost},
    {"modDataBase", &Settings::modDataBase},
    {"versionManifestBase", &Settings::versionManifestBase},
    {"assetStoreBase", &Settings::assetStoreBase},
    {"libraryStoreBase", &Settings::libraryStoreBase},
    {"mavenCentralBase", &Settings::mavenCentralBase},
    {"adoptiumBase", &Settings::adoptiumBase},
    {"fabricMetaBase", &Settings::fabricMetaBase},
    {"msaBase", &Settings::msaBase},
    {"msaScope", &Settings::msaScope},
    {"xblBase", &Settings::xblBase},
    {"xblSiteName", &Settings::xblSiteName},
    {"xblRelyingParty", &Settings::xblRelyingParty},
    {"xstsBase", &Settings::xstsBase},
    {"mcServicesBase", &Settings::mcServicesBase},
    {"mcRelyingParty", &Settings::mcRelyingParty},
    {"updaterPubkey", &Settings::updaterPubkey},
    {"appIdentifier", &Settings::appIdentifier},
    {"extraCaFile", &Settings::extraCaFile},
};

// Pairs chosen at configure time (ZELTO_SETTINGS_JSON), generated into the build tree.
const std::pair<const char*, const char*> kBuiltinOverrides[] = {
#include "settings_overrides.inc"
    {nullptr, nullptr}};

}  // namespace

const std::vector<std::string>& settings_keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    for (const auto& e : kEntries) k.emplace_back(e.key);
    return k;
  }();
  return keys;
}

Result<void> set_setting(Settings& s, const std::string& key, std::string value) {
  for (const auto& e : kEntries) {
    if (key == e.key) {
      s.*e.member = std::move(value);
      return {};
    }
  }
  return fail("unknown setting `" + key + "`");
}

// The pointer leads into `s` itself, so it is valid only as long as `s` is and shows later changes
// to it. Null means an unknown key; an empty setting still gives a pointer.
const std::string* get_setting(const Settings& s, const std::string& key) {
  for (const auto& e : kEntries) {
    if (key == e.key) return &(s.*e.member);
  }
  return nullptr;
}

Result<void> apply_settings_json(Settings& s, const std::string& json_text) {
  ZL_TRY(const Json doc, parse_json(json_text));
  if (!doc.is_object()) return fail("settings must be a JSON object");
  // Changes go to a copy, which replaces `s` only after the last pair is accepted. With
  // {"msaBase": "x", "nope": "y"} the unknown key fails the call and `s` keeps its old msaBase.
  Settings next = s;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (!it.value().is_string()) return fail("setting `" + it.key() + "` must be a string");
    ZL_TRY_VOID(set_setting(next, it.key(), it.value().get<std::string>()));
  }
  s = std::move(next);
  return {};
}

const Settings& builtin_settings() {
  static const Settings settings = [] {
    Settings s;
    // The closing null pair keeps the array from being empty when no overrides are configured; the
    // loop passes over it.
    for (const auto& [key, value] : kBuiltinOverrides) {
      // Keys were checked against this list when the build was configured.
      if (key != nullptr) (void)set_setting(s, key, value);
    }
    return s;
  }();
  return settings;
}

HttpTrust http_trust(const Settings& settings) { return HttpTrust{settings.extraCaFile}; }

}  // namespace zl
