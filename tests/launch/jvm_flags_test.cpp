#include "launch/arguments/jvm_flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zl {
namespace {

using Args = std::vector<std::string>;

const Args kJna = {"-Djna.tmpdir=/tmp/orvik-launcher-jna", "-Djna.boot.library.path=/tmp/orvik-launcher-jna",
                   "-Djna.nosys=true", "-Djna.noclasspath=true"};
const Args kProperties = {"-Dorvik.launcher.managed=true", "-Dorvik.launcher.skipUpdateGate=true",
                          "-Dorvik.launcher.skipIntro=true", "-Dorvik.launcher.autojoin.host=play.example",
                          "-Dorvik.launcher.autojoin.port=25565"};

Args join(std::initializer_list<Args> parts) {
  Args out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(FinishJvmArguments, AddsTheLauncherFlagsToTheTemplates) {
  const Args library_path = {"-Djava.library.path=${natives_directory}"};
  const Args cp = {"-cp", "${classpath}"};
  struct Case {
    const char* name;
    Args templates;
    Args expected;
  };
  const Case cases[] = {
      {"empty list", {}, join({{"-XstartOnFirstThread"}, library_path, cp, kJna, kProperties})},
      {"another library path stays beside the launcher's",
       {"-Djava.library.path=/elsewhere"},
       join({{"-XstartOnFirstThread", "-Djava.library.path=/elsewhere"}, library_path, cp, kJna, kProperties})},
      {"a -cp of the template is kept as it is",
       {"-cp", "/mine.jar"},
       join({{"-XstartOnFirstThread", "-cp", "/mine.jar"}, library_path, kJna, kProperties})},
      {"the template's JNA settings give way to the launcher's",
       {"-Djna.tmpdir=${natives_directory}", "-Xmx2G", "-Djna.nosys=false", "-Djna.boot.library.path=/x",
        "-Djna.noclasspath=", "-Djna.tmpdirX"},
       join({{"-XstartOnFirstThread", "-Xmx2G", "-Djna.tmpdirX"}, library_path, cp, kJna, kProperties})},
      {"first-thread start kept where it stands",
       {"-Xmx2G", "-XstartOnFirstThread", "-Djava.library.path=${natives_directory}", "-cp", "${classpath}"},
       join({{"-Xmx2G", "-XstartOnFirstThread"}, library_path, cp, kJna, kProperties})},
      {"a property the template sets is not added again",
       {"-Dorvik.launcher.managed=false", "-Dorvik.launcher.skipIntroLater=1"},
       join({{"-XstartOnFirstThread", "-Dorvik.launcher.managed=false", "-Dorvik.launcher.skipIntroLater=1"},
             library_path,
             cp,
             kJna,
             {kProperties[1], kProperties[3], kProperties[4]}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Args jvm = c.templates;
    finish_jvm_arguments(jvm, "play.example", "/tmp/orvik-launcher-jna");
    EXPECT_EQ(jvm, c.expected);
  }
}

TEST(FinishJvmArguments, EmptyTemplatesGiveThirteenEntries) {
  Args jvm;
  finish_jvm_arguments(jvm, "play.example", "/tmp/orvik-launcher-jna");
  EXPECT_EQ(jvm.size(), 13U);
}

}  // namespace
}  // namespace zl
