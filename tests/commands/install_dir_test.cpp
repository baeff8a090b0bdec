// The commands that write into the install directory create it for its owner alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "commands/dispatcher.h"
#include "support/headless_app.h"
#include "support/temp_home.h"

namespace zl {
namespace {

TEST(InstallDirectory, CreatedOwnerOnlyByEveryWriterEvenUnderAnOpenMask) {
  const struct {
    const char* command;
    const char* args;
  } cases[] = {
      {"save_profile", R"({"profile":{"mode":"offline"}})"},
      {"write_auth_token", R"({"username":"Alex","token":"t"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    test::TempHome home;
    const mode_t old_mask = ::umask(0);
    auto app = std::make_shared<test::HeadlessApp>();
    std::optional<Result<std::string>> answer;
    const bool handled =
        dispatch(c.command, *parse_json(c.args), app, [&](const Result<std::string>& r) { answer = r; });
    ::umask(old_mask);
    ASSERT_TRUE(handled);
    ASSERT_TRUE(answer && answer->ok()) << (answer ? answer->error() : "no answer");
    EXPECT_EQ(test::file_mode(home.install_dir()), 0700U);
  }
}

}  // namespace
}  // namespace zl
