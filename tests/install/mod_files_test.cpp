/*
 * Checks how the jar names of the core, auth and Fabric API mods are built from a pack manifest,
 * by filling its three version fields for each row and comparing the names returned.
 */
#include "install/mod_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zl {
namespace {

TEST(ModFileNames, VersionsInsertedUnchanged) {
  struct Case {
    std::string version;
    std::optional<std::string> auth_version;
    std::optional<std::string> fabric_version;
    const char* core;
    const char* auth;
    const char* fabric;
  };
  // An absent optional drops the dash too, giving zelto-auth.jar, while a present but empty string
  // keeps it, giving zelto-auth-.jar.
  const Case cases[] = {
      {"1.4.2", "2.0", "0.92.2+1.20.1", "orvikcore-1.4.2.jar", "zelto-auth-2.0.jar", "fabric-api-0.92.2+1.20.1.jar"},
      {"1.0", std::nullopt, std::nullopt, "orvikcore-1.0.jar", "zelto-auth.jar", "fabric-api.jar"},
      {"", "", "", "orvikcore-.jar", "zelto-auth-.jar", "fabric-api-.jar"},
      {" b ", "ÄÖ", "v 1", "orvikcore- b .jar", "zelto-auth-ÄÖ.jar", "fabric-api-v 1.jar"},
  };
  for (const auto& c : cases) {
    PackManifest m;
    m.version = c.version;
    m.authVersion = c.auth_version;
    m.fabricVersion = c.fabric_version;
    EXPECT_EQ(core_jar_name(m), c.core);
    EXPECT_EQ(auth_jar_name(m), c.auth);
    EXPECT_EQ(fabric_api_jar_name(m), c.fabric);
  }
}

}  // namespace
}  // namespace zl
