// zelto-invoke as a black box: the real dispatcher, a headless handle, one JSON object per line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/temp_home.h"

namespace zl {
namespace {

// status stays -1 unless the command exits normally, so a crash can't pass for exit code 0 or 2.
// out holds standard output alone.
struct Outcome {
  int status = -1;
  std::string out;
};

// Runs the binary once through the shell and collects all it prints. Each call is a new process,
// so anything two calls share has to travel through files in the temporary home.
Outcome invoke(const std::string& args) {
  Outcome r;
  // args goes into the shell line as it is, so callers put single quotes around JSON and paths
  // themselves.
  const std::string cmd = std::string(ZELTO_INVOKE_PATH) + " " + args + " 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  // pclose waits for the child and gives its wait status, which has to be unpacked before it can
  // be compared with an exit code.
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(ZeltoInvoke, AnswersTheWiredCommands) {
  test::TempHome home;
  EXPECT_EQ(invoke("get_profile").out,
            "{\"ok\":{\"mode\":\"offline\",\"username\":null,\"uuid\":null,\"deviceId\":null,\"accessToken\":null,"
            "\"refreshToken\":null,\"expiresAt\":null,\"skinUrl\":null}}\n");
  Outcome saved = invoke("save_profile '{\"profile\":{\"mode\":\"premium\",\"username\":\"Alex\"}}'");
  EXPECT_EQ(saved.out, "{\"ok\":null}\n");
  EXPECT_EQ(saved.status, 0);
  EXPECT_EQ(test::file_mode(home.install_dir() / "profile.json"), 0600U);
  // A second process reads the name back, which shows that save_profile reached the disk.
  EXPECT_NE(invoke("get_profile").out.find("\"username\":\"Alex\""), std::string::npos);
  EXPECT_EQ(invoke("close_game").out, "{\"ok\":false}\n");
  EXPECT_EQ(invoke("send_report '[1,2]'").out, "{\"ok\":null}\n");
}

// A refused command is still an answer: it exits 0 and carries the reason under "err". Status 2 is
// kept for usage and settings errors.
TEST(ZeltoInvoke, RejectionsAndUnknownNamesExitZero) {
  test::TempHome home;
  Outcome bad = invoke("save_profile '{\"profile\":true}'");
  EXPECT_EQ(bad.status, 0);
  EXPECT_EQ(bad.out,
            "{\"err\":\"invalid args `profile` for command `save_profile`: invalid type: boolean `true`, expected "
            "struct LauncherProfile\"}\n");
  // Command names match by exact case, and the error repeats the name as it was typed.
  Outcome unknown = invoke("Get_Profile");
  EXPECT_EQ(unknown.status, 0);
  EXPECT_EQ(unknown.out, "{\"err\":\"command Get_Profile not found\"}\n");
}

TEST(ZeltoInvoke, SettingsFileAndUsageErrors) {
  test::TempHome home;
  const auto settings = home.path() / "settings.json";
  std::ofstream(settings) << "{\"updaterPubkey\":\"" << std::string(152, 'k') << "\"}";
  EXPECT_EQ(invoke("updater_configured").out, "{\"ok\":false}\n");
  EXPECT_EQ(invoke("--settings '" + settings.string() + "' updater_configured").out, "{\"ok\":true}\n");

  // get_profile would succeed by itself, so status 2 here can only come from the unknown settings
  // key.
  std::ofstream(home.path() / "bad.json") << "{\"noSuchKey\":\"x\"}";
  EXPECT_EQ(invoke("--settings '" + (home.path() / "bad.json").string() + "' get_profile").status, 2);
  EXPECT_EQ(invoke("").status, 2);
  EXPECT_EQ(invoke("get_profile '{'").status, 2);
  EXPECT_EQ(invoke("--linger-ms x get_profile").status, 2);
  // A separator has to be followed by another command.
  EXPECT_EQ(invoke("get_profile --").status, 2);
  EXPECT_EQ(invoke("get_profile '{}' extra").status, 2);
}

TEST(ZeltoInvoke, RunsSeveralCommandsInOrderInOneProcess) {
  test::TempHome home;
  // "--" separates the commands, and the JSON argument may be left out, as for get_profile. The
  // second line shows the profile that the first command has just saved.
  Outcome r = invoke(
      "save_profile '{\"profile\":{\"mode\":\"offline\",\"username\":\"Steve\"}}' -- get_profile -- "
      "close_game '{}'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "{\"ok\":null}\n"
            "{\"ok\":{\"mode\":\"offline\",\"username\":\"Steve\",\"uuid\":null,\"deviceId\":null,"
            "\"accessToken\":null,\"refreshToken\":null,\"expiresAt\":null,\"skinUrl\":null}}\n"
            "{\"ok\":false}\n");
}

}  // namespace
}  // namespace zl
