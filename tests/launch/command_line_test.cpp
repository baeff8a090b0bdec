// The whole command line built from the real 1.20.1 and Fabric 0.14.21 files (and the older
// files with `minecraftArguments`), in the order the launch builds it, argument by argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/layout.h"
#include "launch/arguments/jvm_flags.h"
#include "launch/arguments/placeholders.h"
#include "launch/arguments/redact.h"
#include "launch/arguments/templates.h"
#include "launch/version_document.h"
#include "sample_launch_values.h"
#include "support/test_data.h"

namespace zl {
namespace {

using Args = std::vector<std::string>;

struct CommandLine {
  Args jvm;
  std::string main_class;
  Args game;
};

const char* const kGame = test::kSampleGameDir;
const char* const kFabricId = test::kSampleFabricId;

CommandLine build(const Json& vanilla_file, const Json& fabric_file, LaunchValues values) {
  const VersionDocument vanilla = read_version_document(vanilla_file);
  const VersionDocument fabric = read_version_document(fabric_file);
  values.classpath = build_classpath({std::string(kGame) + "/libraries/net/java/dev/jna/jna/5.14.0/jna-5.14.0.jar",
                                      std::string(kGame) + "/libraries/org/ow2/asm/asm/9.5/asm-9.5.jar"},
                                     std::string(kGame) + "/versions/1.20.1/1.20.1.jar");
  CommandLine line;
  auto main_class = choose_main_class(vanilla, fabric);
  EXPECT_TRUE(main_class.ok());
  if (main_class.ok()) line.main_class = *main_class;
  const PlaceholderMap map = build_placeholder_map(values, vanilla);
  line.jvm = collect_arguments_chain(vanilla, fabric, "jvm");
  line.game = collect_arguments_chain(vanilla, fabric, "game");
  finish_jvm_arguments(line.jvm, "zelto.example", Layout::jna_dir().native());
  for (auto& a : line.jvm) a = fill_placeholders(a, map);
  for (auto& a : line.game) a = fill_placeholders(a, map);
  return line;
}

// A made-up token: the shape of a real one, no real value.
const char* const kPremiumToken = "eyJraWQiOiJ0ZXN0In0.eyJzdWIiOiJ0ZXN0In0.c2lnbmF0dXJl";

LaunchValues premium_values() {
  LaunchValues v = test::offline_launch_values();
  v.player_name = "Ana María";
  v.player_uuid = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
  v.access_token = kPremiumToken;
  v.user_type = "msa";
  return v;
}

const Args kClasspathArg = {
    "/home/p/Zelto Launcher/game/libraries/net/java/dev/jna/jna/5.14.0/jna-5.14.0.jar:"
    "/home/p/Zelto Launcher/game/libraries/org/ow2/asm/asm/9.5/asm-9.5.jar:"
    "/home/p/Zelto Launcher/game/versions/1.20.1/1.20.1.jar"};

const Args kLauncherTail = {
    "-Djna.tmpdir=/tmp/orvik-launcher-jna",
    "-Djna.boot.library.path=/tmp/orvik-launcher-jna",
    "-Djna.nosys=true",
    "-Djna.noclasspath=true",
    "-Dorvik.launcher.managed=true",
    "-Dorvik.launcher.skipUpdateGate=true",
    "-Dorvik.launcher.skipIntro=true",
    "-Dorvik.launcher.autojoin.host=zelto.example",
    "-Dorvik.launcher.autojoin.port=25565",
};

Args expected_modern_jvm() {
  Args jvm = {
      "-XstartOnFirstThread",
      "-Djava.library.path=/home/p/Zelto Launcher/game/natives",
      "-Dorg.lwjgl.system.SharedLibraryExtractPath=/home/p/Zelto Launcher/game/natives",
      "-Dio.netty.native.workdir=/home/p/Zelto Launcher/game/natives",
      "-Dminecraft.launcher.brand=Zelto Launcher",
      "-Dminecraft.launcher.version=0.0.1",
      "-cp",
      kClasspathArg[0],
      "-DFabricMcEmu= net.minecraft.client.main.Main ",
  };
  jvm.insert(jvm.end(), kLauncherTail.begin(), kLauncherTail.end());
  return jvm;
}

Args expected_modern_game(const LaunchValues& v) {
  return {"--username",    v.player_name,
          "--version",     kFabricId,
          "--gameDir",     kGame,
          "--assetsDir",   "/home/p/Zelto Launcher/game/assets",
          "--assetIndex",  "5",
          "--uuid",        v.player_uuid,
          "--accessToken", v.access_token,
          "--clientId",    "",
          "--xuid",        "",
          "--userType",    v.user_type,
          "--versionType", "release"};
}

class RealVersionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    vanilla_ = test::test_data_json(test::kVanillaFile);
    fabric_ = test::test_data_json(test::kFabricFile);
  }
  Json vanilla_;
  Json fabric_;
};

TEST_F(RealVersionFiles, OfflineProfile) {
  const LaunchValues values = test::offline_launch_values();
  const CommandLine line = build(vanilla_, fabric_, values);
  EXPECT_EQ(line.main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  EXPECT_EQ(line.jvm, expected_modern_jvm());
  EXPECT_EQ(line.game, expected_modern_game(values));

  Args logged = expected_modern_game(values);
  logged[13] = "<redacted>";
  EXPECT_EQ(redact_arguments(line.game, {values.access_token}), logged);
}

TEST_F(RealVersionFiles, PremiumProfile) {
  const LaunchValues values = premium_values();
  const CommandLine line = build(vanilla_, fabric_, values);
  EXPECT_EQ(line.main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  EXPECT_EQ(line.jvm, expected_modern_jvm());
  const Args game = expected_modern_game(values);
  EXPECT_EQ(line.game, game);
  EXPECT_EQ(line.game[13], kPremiumToken);  // the game itself gets the token

  Args logged = game;
  logged[13] = "<redacted>";
  const Args redacted = redact_arguments(line.game, {values.access_token});
  EXPECT_EQ(redacted, logged);
  for (const auto& a : redacted) EXPECT_EQ(a.find(kPremiumToken), std::string::npos);
}

TEST_F(RealVersionFiles, LegacyVersionsUseMinecraftArguments) {
  struct Case {
    const char* file;
    Args game;
  };
  const LaunchValues v = test::offline_launch_values();
  const Case cases[] = {
      {"legacy/1.8.9.json",
       {"--username", "abc", "--version", kFabricId, "--gameDir", kGame, "--assetsDir",
        "/home/p/Zelto Launcher/game/assets", "--assetIndex", "1.8", "--uuid", v.player_uuid, "--accessToken", "0",
        "--userProperties", "{}", "--userType", "legacy"}},
      {"legacy/1.12.2.json",
       {"--username", "abc", "--version", kFabricId, "--gameDir", kGame, "--assetsDir",
        "/home/p/Zelto Launcher/game/assets", "--assetIndex", "1.12", "--uuid", v.player_uuid, "--accessToken", "0",
        "--userType", "legacy", "--versionType", "release"}},
  };
  Args jvm = {"-XstartOnFirstThread", "-DFabricMcEmu= net.minecraft.client.main.Main ",
              "-Djava.library.path=/home/p/Zelto Launcher/game/natives", "-cp", kClasspathArg[0]};
  jvm.insert(jvm.end(), kLauncherTail.begin(), kLauncherTail.end());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Json legacy = test::test_data_json(c.file);
    // The Fabric profile's empty game list leaves the legacy words in charge.
    const CommandLine line = build(legacy, fabric_, v);
    EXPECT_EQ(line.main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
    EXPECT_EQ(line.jvm, jvm);
    EXPECT_EQ(line.game, c.game);
    const CommandLine alone = build(legacy, Json::object(), v);
    EXPECT_EQ(alone.main_class, "net.minecraft.client.main.Main");
    EXPECT_EQ(alone.game, c.game);
  }
}

TEST_F(RealVersionFiles, PlayerNameThatSpellsAPlaceholderStaysLiteral) {
  LaunchValues values = premium_values();
  values.player_name = "${auth_access_token}";
  const CommandLine line = build(vanilla_, fabric_, values);
  EXPECT_EQ(line.game[1], "${auth_access_token}");
}

}  // namespace
}  // namespace zl
