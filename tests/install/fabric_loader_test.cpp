// install_fabric_loader with its installer already in the scratch folder: not downloaded again, but
// checked against the published digest all the same before it runs.
#include "install/fabric_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install_fixture.h"
#include "support/fake_settings.h"
#include "support/headless_app.h"
#include "tree_fixture.h"

namespace zl {
namespace {

namespace fs = std::filesystem;

TEST(InstallFabricLoader, InstallerAlreadyInTheScratchFolderIsStillChecked) {
  struct Case {
    const char* what;
    std::string placed;  // the jar found in the scratch folder
    std::string err;     // empty: the installer ran
  };
  const Case cases[] = {
      {"the published jar", test::kInstallerJar, ""},
      {"another jar", "PK prepared by someone else",
       "SHA1 mismatch: expected " + test::sha1_hex(test::kInstallerJar) + ", got " +
           test::sha1_hex("PK prepared by someone else")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::InstallHome home;
    test::InstallServices s;
    const auto java = home.path() / "java";
    test::write_bytes(java, test::java_script(test::InstallerEnd::Success));
    fs::permissions(java, fs::perms::owner_all);
    const Scratch scratch{home.tmp() / "orvik-launcher-1"};
    test::write_bytes(scratch.fabric_installer(test::kInstallerVersion), c.placed);
    test::HeadlessApp app(test::fake_settings(s.server));

    const auto loader = install_fabric_loader(app, java.string(), home.game(), scratch);
    std::vector<std::string> events;
    for (const auto& e : app.events()) events.push_back(test::event_line(*parse_json(e.payload)));
    EXPECT_EQ(s.server.count(test::kInstallerPath), 0);
    EXPECT_EQ(s.server.count(test::kInstallerPath + ".sha1"), 1);
    if (c.err.empty()) {
      ASSERT_TRUE(loader.ok()) << loader.error();
      EXPECT_EQ(*loader, test::kLoaderVersion);
      EXPECT_EQ(events, (std::vector<std::string>{"fabric 60 Instalando Fabric 1.20.1", "fabric 70 Fabric instalado"}));
      EXPECT_EQ(test::read_bytes(home.path() / "installer-run.jar"), test::kInstallerJar);
    } else {
      ASSERT_FALSE(loader.ok());
      EXPECT_EQ(loader.error(), c.err);
      EXPECT_EQ(events, (std::vector<std::string>{"fabric 60 Instalando Fabric 1.20.1"}));
      EXPECT_FALSE(home.installer_args());
    }
  }
}

}  // namespace
}  // namespace zl
