#include "launch/game/launch_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zl {
namespace {

TEST(LogList, WritesEachElementQuotedAndEscaped) {
  struct Case {
    std::vector<std::string> items;
    std::string shown;
  };
  const Case cases[] = {
      {{}, "[]"},
      {{""}, "[\"\"]"},
      {{"-Xmx2G", "-cp"}, "[\"-Xmx2G\", \"-cp\"]"},
      {{"say \"hi\"", "C:\\x"}, "[\"say \\\"hi\\\"\", \"C:\\\\x\"]"},
      {{std::string("a\tb\nc\rd\0e", 9)}, "[\"a\\tb\\nc\\rd\\0e\"]"},
      {{"Ana María /home/p/Zelto Launcher 😀 ©"}, "[\"Ana María /home/p/Zelto Launcher 😀 ©\"]"},
      {{"bell\x07 del\x7f"}, "[\"bell\\u{7} del\\u{7f}\"]"},
      {{"nb\u00a0sp soft\u00adhyphen zw\u200dj"}, "[\"nb\\u{a0}sp soft\\u{ad}hyphen zw\\u{200d}j\"]"},
      {{"e\u0301 line\u2028sep private\ue000 unassigned\u0378"},
       "[\"e\\u{301} line\\u{2028}sep private\\u{e000} unassigned\\u{378}\"]"},
      {{"bad \xff"
        " byte"},
       "[\"bad \uFFFD byte\"]"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_list(c.items), c.shown);
}

TEST(LaunchLogHeader, FiveLinesWithTheListsAsGiven) {
  const auto lines = launch_log_header("/opt/java 17/bin/java", "net.fabricmc.loader.impl.launch.knot.KnotClient",
                                       {"-XstartOnFirstThread", "-cp", "a.jar:b.jar"}, {});
  EXPECT_EQ(lines[0], "Zelto Launcher: launch log\n");
  EXPECT_EQ(lines[1], "Java: /opt/java 17/bin/java\n");
  EXPECT_EQ(lines[2], "Main: net.fabricmc.loader.impl.launch.knot.KnotClient\n");
  EXPECT_EQ(lines[3], "JVM args: [\"-XstartOnFirstThread\", \"-cp\", \"a.jar:b.jar\"]\n");
  EXPECT_EQ(lines[4], "Game args: []\n");
}

}  // namespace
}  // namespace zl
