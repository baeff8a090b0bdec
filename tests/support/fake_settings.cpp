/*
 * Builds settings whose service addresses lead to one fake server, and saves settings as JSON for
 * another process to read.
 */
#include "support/fake_settings.h"

#include <fstream>
#include <stdexcept>

#include "core/json/json.h"

namespace zl::test {

Settings fake_settings(const FakeServer& server) {
  Settings s;
  const std::string base = server.base();
  s.communityDomain = kFakeDomain;
  s.communityWwwHost = kFakeWwwHost;
  s.modDataHost = kFakeModDataHost;
  // The empty path leaves this base without a trailing slash.
  s.modDataBase = server.url_on(kFakeModDataHost, "");
  s.versionManifestBase = base;
  s.assetStoreBase = base + "/";
  s.libraryStoreBase = base + "/";
  s.mavenCentralBase = base;
  s.adoptiumBase = base;
  s.fabricMetaBase = base;
  s.msaBase = base;
  s.xblBase = base;
  s.xstsBase = base;
  s.mcServicesBase = base;
  // The scheme is read from the URL, as FakeServer has no accessor for it.
  if (server.base().rfind("https:", 0) == 0) s.extraCaFile = test_ca().ca_pem.string();
  return s;
}

void write_settings_file(const std::filesystem::path& file, const Settings& settings) {
  Json doc = Json::object();
  // Each listed key must be one get_setting() knows, since its result is dereferenced unchecked.
  for (const auto& key : settings_keys()) doc[key] = *get_setting(settings, key);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << write_json(doc);
  // Also catches a failed open, after which the write fails too.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace zl::test
