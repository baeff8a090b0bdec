#pragma once
// Running a test program (zelto-invoke, curl) directly, with its standard output captured.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zl::test {

struct Captured {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;
};

// argv[0] is the program's path.
Captured run_capture(const std::vector<std::string>& argv);

// The same inside a private mount namespace in which the machine's trust folder /etc/ssl/certs is
// replaced by `trust_dir` (TestCa::trust_dir). Nothing when this system does not allow that.
std::optional<Captured> run_with_machine_trust(const std::filesystem::path& trust_dir,
                                               const std::vector<std::string>& argv);

}  // namespace zl::test
