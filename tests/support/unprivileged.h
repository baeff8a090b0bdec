#pragma once
// Parts of a test run as an ordinary user. Permission bits bind only such a user (root passes every
// check), so as root those parts run as "nobody"; as anyone else, as that same user.
#include <filesystem>
#include <functional>
#include <optional>

#include "core/result.h"

namespace zl::test {

// Whether the current process is now an ordinary user: as root it gives up every group and becomes
// "nobody"; otherwise it already is one. Only async-signal-safe calls, so it can follow a fork.
bool become_unprivileged();

// Makes `root` and everything under it (links themselves, never followed) belong to that user, so
// that it can change and remove them (nothing changes when not running as root). Fails, naming the
// folder, when that user cannot reach `root` at all.
Result<void> give_to_unprivileged(const std::filesystem::path& root);

// Whether that user can reach `path` and use it as `mode` asks (access(2): R_OK, W_OK, X_OK). A
// checkout or a temporary folder may lie where it cannot (root's home, a `mktemp -d` folder, both
// mode 0700): the failure names the first folder above `path` that it may not search, or `path`.
Result<void> check_unprivileged_access(const std::filesystem::path& path, int mode);

// Runs `body` in a child process as that user: the exit code `body` returns, or nothing when the
// child could not become that user or did not exit normally.
std::optional<int> run_unprivileged(const std::function<int()>& body);

}  // namespace zl::test
