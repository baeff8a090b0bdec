#pragma once
// Running a test program (zelto-invoke, curl) directly, with its standard output captured.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace zl::test {

struct Captured {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;
};

// argv[0] is the program's path.
Captured run_capture(const std::vector<std::string>& argv);

// The same as an ordinary user (see unprivileged.h), running a copy of the program that that user
// can reach wherever the build lies. Fails, saying why, when it cannot run it: the folder that user
// may not search, or the child that could not become that user.
Result<Captured> run_capture_unprivileged(const std::vector<std::string>& argv);

// A folder mounted over another (or over itself) for one run.
struct BindMount {
  std::filesystem::path source;
  std::filesystem::path target;
};

// The same inside a private mount namespace with `mounts` in place. Nothing when this system does
// not allow that.
std::optional<Captured> run_with_mounts(const std::vector<BindMount>& mounts, const std::vector<std::string>& argv);

// The same with the machine's trust folder /etc/ssl/certs replaced by `trust_dir` (TestCa::trust_dir).
std::optional<Captured> run_with_machine_trust(const std::filesystem::path& trust_dir,
                                               const std::vector<std::string>& argv);

}  // namespace zl::test
