/*
 * Compares the text that opens a launch log with exact strings. log_list writes a list in brackets
 * with its elements quoted; launch_log_header puts two such lists after a Java path and a main
 * class, which stay bare unless their content calls for quotes. No file or process is involved:
 * values go in and strings come out.
 */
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
  // The space in the Java path does not call for quotes, and the empty game list still gets its
  // line.
  const auto lines = launch_log_header("/opt/java 17/bin/java", "net.fabricmc.loader.impl.launch.knot.KnotClient",
                                       {"-XstartOnFirstThread", "-cp", "a.jar:b.jar"}, {});
  EXPECT_EQ(lines[0], "Zelto Launcher: launch log\n");
  EXPECT_EQ(lines[1], "Java: /opt/java 17/bin/java\n");
  EXPECT_EQ(lines[2], "Main: net.fabricmc.loader.impl.launch.knot.KnotClient\n");
  EXPECT_EQ(lines[3], "JVM args: [\"-XstartOnFirstThread\", \"-cp\", \"a.jar:b.jar\"]\n");
  EXPECT_EQ(lines[4], "Game args: []\n");
}

// The Java path and the main class come from outside (installed.json, the Fabric profile): whatever
// they hold, each header line stays one line, and a plain value shows as it is.
TEST(LaunchLogHeader, ValuesFromOutsideCannotAddLines) {
  struct Case {
    const char* name;
    std::string value;
    std::string shown;
  };
  // One character that needs an escape puts the whole value in quotes. A leading quote or a
  // backslash counts too, so a bare value cannot be mistaken for a quoted one.
  const Case cases[] = {
      {"plain class name", "net.fabricmc.loader.impl.launch.knot.KnotClient",
       "net.fabricmc.loader.impl.launch.knot.KnotClient"},
      {"path with spaces and letters beyond ASCII", "/home/Ana María/Zelto Launcher/jre 17/bin/java",
       "/home/Ana María/Zelto Launcher/jre 17/bin/java"},
      {"empty", "", ""},
      {"a forged line", "a.B\nGame args: [\"forged\"]", "\"a.B\\nGame args: [\\\"forged\\\"]\""},
      {"carriage return", "a.B\rJava: /x", "\"a.B\\rJava: /x\""},
      {"line separator", "a.B\u2028c", "\"a.B\\u{2028}c\""},
      {"control and NUL", std::string("a\x1b[2K\0b", 7), "\"a\\u{1b}[2K\\0b\""},
      {"starts like a quoted value", "\"a.B\"", "\"\\\"a.B\\\"\""},
      {"backslash", "C:\\java", "\"C:\\\\java\""},
      {"invalid UTF-8", "a\xff", "\"a\uFFFD\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One value serves as path and as main class, so both lines meet the same cases.
    const auto lines = launch_log_header(c.value, c.value, {}, {"--demo"});
    EXPECT_EQ(lines[1], "Java: " + c.shown + "\n");
    EXPECT_EQ(lines[2], "Main: " + c.shown + "\n");
    EXPECT_EQ(lines[4], "Game args: [\"--demo\"]\n");
    // The first line break must be the last character, which rules out a second one.
    for (const auto& line : lines) EXPECT_EQ(line.find_first_of("\r\n"), line.size() - 1) << line;
  }
}

}  // namespace
}  // namespace zl
