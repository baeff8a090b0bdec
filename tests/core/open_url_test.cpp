// open_url with a stand-in opener first in PATH that records its arguments.
#include "core/system/open_url.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/fake_server.h"

namespace zl {
namespace {

// Gives each test a scratch directory of its own at the front of PATH, so an opener placed there
// is found before the system's.
class OpenUrl : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    // Copied into a string before PATH is changed, since setenv may invalidate the pointer that
    // getenv returned.
    old_path_ = path != nullptr ? path : "";
    ::setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
  }
  // PATH belongs to the whole process, so later tests would inherit the change if it were not put
  // back.
  void TearDown() override { ::setenv("PATH", old_path_.c_str(), 1); }

  // An opener that writes its argument count and arguments, one a line, and exits with `code`.
  void install_opener(int code) {
    const auto opener = dir_ / "xdg-open";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before it is run; Linux refuses to execute a file still open for writing.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record().string() << "'\nexit " << code
                          << "\n";
    ::chmod(opener.c_str(), 0755);
  }
  std::filesystem::path record() const { return dir_ / "args.txt"; }
  std::string recorded() const {
    std::ifstream in(record());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  test::ScratchDir dir_;
  std::string old_path_;
};

TEST_F(OpenUrl, PassesTheTextAsItsOneArgument) {
  install_opener(0);
  // A shell would split this at the spaces and act on the semicolon, `$(...)` and backticks. A
  // recorded count of 1 with identical text shows that none of that happened.
  const std::string url = "https://example.com/a b?x=1&y=$(touch /tmp/pwned);`id`";
  ASSERT_TRUE(open_url(url).ok());
  EXPECT_EQ(recorded(), "1\n" + url + "\n");
}

TEST_F(OpenUrl, ExitStatusIsNamed) {
  install_opener(4);
  const auto r = open_url("nonsense:thing");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "xdg-open failed: exit status: 4");
}

TEST_F(OpenUrl, LeadingDashIsRefusedBeforeRunning) {
  install_opener(0);
  for (const std::string url : {"--help", "-", "-x https://e.com"}) {
    const auto r = open_url(url);
    ASSERT_FALSE(r.ok()) << url;
    EXPECT_EQ(r.error(), "url no valida: no puede empezar con '-'");
  }
  // The opener writes this file whenever it runs, so its absence proves the refusal came first;
  // the error text alone would not.
  EXPECT_FALSE(std::filesystem::exists(record()));
}

TEST_F(OpenUrl, MissingOpenerGivesTheStartFailure) {
  ::setenv("PATH", dir_.path().c_str(), 1);
  // PATH now holds only the scratch directory, where no opener was installed, so the search fails
  // even on a machine that has one.
  const auto r = open_url("https://example.com");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zl
