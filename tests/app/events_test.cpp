/*
 * Checks how a launch stage and its message become a percentage, and how progress events are
 * serialised and sent. The first two tests call the parsing functions directly. The others send
 * events through a headless app that records names and payloads, or through one whose emit throws.
 */
#include "app/events.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "support/headless_app.h"

namespace zl {
namespace {

// The assets rows fit 18 + 34 * ratio: 13/52 is 0.25, giving 26.5, and 60/52 is held at 1, giving
// 52. Without a usable ratio the stage's base value stands. The quarters and halves used here are
// exact in binary floats, so plain equality is enough.
TEST(LaunchProgress, StageTableAndMessageRatio) {
  const struct {
    const char* stage;
    const char* message;
    std::optional<float> progress;
  } cases[] = {
      {"start", "Preparando inicio", 0.0F},
      {"libraries", "Verificando librerias", 52.0F},
      {"libraries", "Descargando 10/40", 59.5F},
      {"assets", "Descargando assets 13/52", 26.5F},
      {"assets", "Descargando 60/52", 52.0F},  // capped at 1
      {"assets", "Descargando 5/0", 18.0F},    // zero denominator skipped
      {"assets", "3/4 de 13/52", 26.5F},       // the last usable token decides
      {"assets", "13/52 de 5/0", 26.5F},       // an unusable last token defers to an earlier one
      {"assets", "Archivo (13/52)", 26.5F},    // brackets trimmed
      {"assets", "Paso -5/10", 35.0F},         // leading minus trimmed
      {"assets", "Paso 1,3/52", 18.0F},        // comma left inside
      {"assets", "Paso 1/2/4", 18.0F},         // right side "2/4" is no number
      {"assets", "a\u00a013/52", 26.5F},       // Unicode white space separates tokens
      {"running", "Minecraft en marcha 1/2", 100.0F},
      {"exit", "", 100.0F},
      {"Assets", "13/52", std::nullopt},
      {"download", "13/52", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(launch_stage_progress(c.stage, c.message), c.progress) << c.stage << " " << c.message;
  }
}

TEST(LaunchProgress, ParsePart) {
  EXPECT_EQ(parse_part("007"), 7U);
  EXPECT_EQ(parse_part("(13"), 13U);
  EXPECT_EQ(parse_part("\u00e913\u00e9"), 13U);  // multi-byte characters trimmed whole
  EXPECT_EQ(parse_part("18446744073709551615"), 18446744073709551615ULL);
  // One above the largest unsigned 64-bit value gives nothing instead of wrapping round to 0.
  EXPECT_EQ(parse_part("18446744073709551616"), std::nullopt);
  EXPECT_EQ(parse_part("1.5"), std::nullopt);
  EXPECT_EQ(parse_part("abc"), std::nullopt);
  EXPECT_EQ(parse_part(""), std::nullopt);
}

// The launch payload puts message before progress, the other two put progress first. Comparing the
// whole text pins that order.
TEST(ProgressEvents, PayloadsKeepTheirKeyOrders) {
  test::HeadlessApp app;
  emit_launch_progress(app, "assets", "Descargando assets 13/52");
  emit_install_progress(app, "java", std::nullopt, "Descargando \"java\"");
  // JSON has no NaN, so it goes out as null, like an absent value. The 150 below is passed on
  // unclamped.
  emit_install_progress(app, "java", std::nanf(""), "x");
  emit_install_progress(app, "java", 150.0F, "x");
  emit_launcher_update_progress(app, "done", 100.0F, "Launcher actualizado");
  const auto events = app.events();
  ASSERT_EQ(events.size(), 5U);
  EXPECT_EQ(events[0].name, "launch-progress");
  EXPECT_EQ(events[0].payload, R"({"stage":"assets","message":"Descargando assets 13/52","progress":26.5})");
  EXPECT_EQ(events[1].name, "install-progress");
  EXPECT_EQ(events[1].payload, R"({"stage":"java","progress":null,"message":"Descargando \"java\""})");
  EXPECT_EQ(events[2].payload, R"({"stage":"java","progress":null,"message":"x"})");
  EXPECT_EQ(events[3].payload, R"({"stage":"java","progress":150.0,"message":"x"})");
  EXPECT_EQ(events[4].name, "launcher-update-progress");
  EXPECT_EQ(events[4].payload, R"({"stage":"done","progress":100.0,"message":"Launcher actualizado"})");
}

class FailingApp : public test::HeadlessApp {
 public:
  void emit(const std::string&, const std::string&) override { throw std::runtime_error("no window"); }
};

TEST(ProgressEvents, FailedEmissionIsIgnored) {
  FailingApp app;
  emit_launch_progress(app, "start", "x");
  emit_install_progress(app, "x", 1.0F, "x");
  emit_launcher_update_progress(app, "x", 1.0F, "x");
  // Reached only if none of the three helpers lets the exception out.
  SUCCEED();
}

}  // namespace
}  // namespace zl
