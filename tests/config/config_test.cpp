/*
 * Builds the application configuration once through main_inner and checks its parts: identity,
 * window, security, updater plugin, page files and icon. Values that come from the built-in
 * settings are compared with builtin_settings instead of literals, so a change of settings does
 * not break the tests. The page files are unpacked with brotli_decode and compared with their
 * sources on disk, and the last test damages one of these streams to see it refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/settings.h"
#include "config/app_config.h"
#include "config/brotli.h"
#include "core/files/fs.h"

namespace {

const zl::AppConfig& config() {
  // Built on first use and shared by all the tests, which therefore must not change it.
  static const zl::AppConfig c = [] {
    auto built = zl::main_inner();
    // gtest's ASSERT macros need a function returning void, so a failed build is thrown and fails
    // the test that asked for it.
    if (!built.ok()) throw std::runtime_error(built.error());
    return std::move(built).value();
  }();
  return c;
}

TEST(AppConfig, Identity) {
  const auto& id = config().identity;
  EXPECT_EQ(id.productName, "Zelto Launcher");
  EXPECT_EQ(id.versionText, "0.0.1");
  EXPECT_EQ(zl::to_string(id.version), "0.0.1");
  EXPECT_EQ(id.identifier, zl::builtin_settings().appIdentifier);
  EXPECT_EQ(id.packageName, "Zelto Launcher");
  EXPECT_EQ(id.packageDescription, "Zelto Launcher");
  EXPECT_EQ(id.packageAuthors, "");
  EXPECT_EQ(id.moduleName, "zeltolauncher");
}

TEST(AppConfig, OneFixedWindowPlacedByTheSystem) {
  ASSERT_EQ(config().windows.size(), 1u);
  const auto& w = config().windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Zelto Launcher");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.width, 720u);
  EXPECT_EQ(w.height, 420u);
  // No position and no centring: together they leave the placing to the window system.
  EXPECT_FALSE(w.position.has_value());
  EXPECT_FALSE(w.center);
  EXPECT_FALSE(w.resizable);
  EXPECT_TRUE(w.maximizable && w.minimizable && w.closable && w.visible && w.decorations && w.focus && w.focusable &&
              w.shadow && w.dragDropEnabled && w.devtools);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.alwaysOnTop || w.alwaysOnBottom);
}

TEST(AppConfig, SecurityHasOneCapabilityAndNoPolicy) {
  const auto& s = config().security;
  EXPECT_FALSE(s.csp.has_value());
  EXPECT_FALSE(s.devCsp.has_value());
  ASSERT_EQ(s.capabilities.size(), 1u);
  EXPECT_EQ(s.capabilities[0].identifier, "main-window");
  // The capability reaches the window through its label, so this has to stay equal to the label
  // "main" checked above.
  EXPECT_EQ(s.capabilities[0].windows, std::vector<std::string>{"main"});
  EXPECT_FALSE(s.capabilities[0].remote);
  EXPECT_EQ(s.capabilities[0].permissions, (std::vector<std::string>{"core:default", "updater:default"}));
}

TEST(AppConfig, UpdaterPluginSettings) {
  const zl::Json want = {{"updater", {{"pubkey", zl::builtin_settings().updaterPubkey}, {"active", true}}}};
  // The whole object is compared, so an extra plugin or an extra updater key fails too.
  EXPECT_EQ(config().plugins, want);
  EXPECT_EQ(config().scriptModules.size(), 12u);
}

TEST(AppConfig, PageFilesDecodeToTheSourcesWithTheModDataBase) {
  const std::pair<const char*, const char*> want[] = {
      {"/index.html", "text/html"}, {"/style.css", "text/css"}, {"/app.js", "text/javascript"}};
  // Has to hold before the loop, which indexes assets by the positions in want.
  ASSERT_EQ(config().assets.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const auto& a = config().assets[i];
    SCOPED_TRACE(a.key);
    EXPECT_EQ(a.key, want[i].first);
    EXPECT_EQ(a.contentType, want[i].second);
    auto decoded = zl::brotli_decode(a.compressed);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    // The key starts with a slash, so it can be appended to the directory as it is.
    auto source = zl::read_file(std::string(ZELTO_PAGE_DIR) + a.key);
    ASSERT_TRUE(source.ok());
    std::string expected = *source;
    const std::string token = "@MOD_DATA_BASE@";
    // Repeats the build's replacement of the token in the source text. The search goes on from the
    // start of the inserted value, so modDataBase must not contain the token itself.
    for (auto at = expected.find(token); at != std::string::npos; at = expected.find(token, at)) {
      expected.replace(at, token.size(), zl::builtin_settings().modDataBase);
    }
    EXPECT_EQ(*decoded, expected);
    EXPECT_LT(a.compressed.size(), decoded->size());
  }
}

TEST(AppConfig, WindowIconIs512SquareRgba) {
  const auto& icon = config().windowIcon;
  EXPECT_EQ(icon.width, 512u);
  EXPECT_EQ(icon.height, 512u);
  // 512 * 512 pixels of 4 bytes each.
  ASSERT_EQ(icon.rgba.size(), 1048576u);
  // Pixels lie row by row, with alpha as the fourth byte: (256, 256) is at (256 * 512 + 256) * 4 +
  // 3 = 525315. Without the cast a signed char would turn 255 into -1.
  const auto alpha = [&](int x, int y) { return static_cast<unsigned char>(icon.rgba[(y * 512 + x) * 4 + 3]); };
  EXPECT_EQ(alpha(0, 0), 0);        // rounded corner
  EXPECT_EQ(alpha(256, 256), 255);  // tile
}

// A stream must be complete and end exactly at the end of the input: half of it, one byte more,
// foreign text and empty input are all errors.
TEST(Brotli, RefusesDamagedStreams) {
  const std::string good = config().assets[0].compressed;
  EXPECT_FALSE(zl::brotli_decode(good.substr(0, good.size() / 2)).ok());
  EXPECT_FALSE(zl::brotli_decode(good + "x").ok());
  EXPECT_FALSE(zl::brotli_decode("not brotli at all").ok());
  EXPECT_FALSE(zl::brotli_decode("").ok());
}

}  // namespace
