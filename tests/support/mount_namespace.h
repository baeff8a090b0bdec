#pragma once
// A mount namespace of its own, for tests that mount folders without touching the rest of the
// system.
#include <filesystem>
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

// Lays an overlay over `dir` in the calling process's mount namespace, as a live system's root is
// laid: the lower layer `dir` as it is, the upper layer on a tmpfs mounted at `scratch` (an empty
// folder outside `dir`), without xino. Its folders then show the overlay's device and its files the
// device of the layer they lie in. For a child that has entered a namespace of its own; false when
// it cannot be made.
bool overlay_on_two_file_systems(const std::filesystem::path& dir, const std::filesystem::path& scratch);

// Mounts a new, empty btrfs file system at `dir` in the calling process's mount namespace, made in
// the image file `image` (a path outside `dir`, sparse, so it takes a few megabytes) on a loop device
// that is let go once the namespace ends. For a child that has entered a namespace of its own as
// root; false when it cannot be made.
bool btrfs_at(const std::filesystem::path& dir, const std::filesystem::path& image);

// Makes a subvolume at `path` on such a file system: a folder that shows a device of its own on its
// parent's mount.
bool make_subvolume(const std::filesystem::path& path);

}  // namespace zl::test
