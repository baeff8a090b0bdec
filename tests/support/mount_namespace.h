#pragma once
// A mount namespace of its own, for tests that mount folders without touching the rest of the
// system.
#include <functional>
#include <optional>

namespace zl::test {

// Moves the calling process into a new mount namespace (for an ordinary user, inside a new user
// namespace in which it is root) whose mounts reach no other process. Only async-signal-safe calls,
// so it can follow a fork. False when this system allows no such namespace.
bool enter_own_mount_namespace();

// Runs `body` in a child process that has entered such a namespace: the exit code `body` returns, or
// nothing when the namespace could not be made or the child did not exit normally.
std::optional<int> run_with_own_mounts(const std::function<int()>& body);

}  // namespace zl::test
