#pragma once
// Running part of a test in a child process that first changes what it is (its user, its mounts).
#include <functional>
#include <optional>

namespace zl::test {

// Forks; the child calls `enter` (async-signal-safe only: the test process may have threads) and
// then `body`. The exit code `body` returns, or nothing when `enter` failed or the child did not
// exit normally.
std::optional<int> run_forked(bool (*enter)(), const std::function<int()>& body);

}  // namespace zl::test
