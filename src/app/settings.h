#pragma once
// Outside hosts, community hosts and deployment values, built in at compile time.
#include <string>
#include <vector>

#include "core/net/http.h"
#include "core/result.h"

namespace zl {

struct Settings {
  std::string communityDomain = "zelto.example";
  std::string communityWwwHost = "www.zelto.example";
  std::string modDataHost = "moddata.zelto.example";
  std::string modDataBase = "https://moddata.zelto.example";
  std::string versionManifestBase = "https://piston-meta.mojang.com";
  std::string assetStoreBase = "https://resources.download.minecraft.net/";
  std::string libraryStoreBase = "https://libraries.minecraft.net/";
  std::string mavenCentralBase = "https://repo1.maven.org";
  std::string adoptiumBase = "https://api.adoptium.net";
  std::string fabricMetaBase = "https://meta.fabricmc.net";
  std::string msaBase = "https://login.live.com";
  std::string msaScope = "service::user.auth.xboxlive.com::MBI_SSL";
  std::string xblBase = "https://user.auth.xboxlive.com";
  std::string xblSiteName = "user.auth.xboxlive.com";
  std::string xblRelyingParty = "http://auth.xboxlive.com";
  std::string xstsBase = "https://xsts.auth.xboxlive.com";
  std::string mcServicesBase = "https://api.minecraftservices.com";
  std::string mcRelyingParty = "rp://api.minecraftservices.com/";
  std::string updaterPubkey;
  std::string appIdentifier = "example.zelto.launcher";
  std::string extraCaFile;
};

// Every key, in the order of the struct; each names the member of the same name.
const std::vector<std::string>& settings_keys();

// Sets one key; fails for a key that is not a setting.
Result<void> set_setting(Settings& s, const std::string& key, std::string value);
const std::string* get_setting(const Settings& s, const std::string& key);

// Applies a JSON object of string values over `s`; the first bad key or value fails the whole call.
Result<void> apply_settings_json(Settings& s, const std::string& json_text);

// The defaults with the overrides chosen when the program was configured.
const Settings& builtin_settings();

// The roots the program's clients trust besides the built-in list (`extraCaFile`, for tests).
HttpTrust http_trust(const Settings& settings);

}  // namespace zl
