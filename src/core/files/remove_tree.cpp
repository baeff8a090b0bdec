#include "core/files/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/files/fd.h"

namespace zl {
namespace {

// Folders held open on the way down; those further up are closed and found again through "..", so
// a tree of any depth needs no more descriptors than this.
constexpr std::size_t kOpenFolders = 16;

// An entry as the removal sees it. Device, inode and mount tell a folder again after it was
// reopened.
struct EntryId {
  mode_t mode = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  std::optional<std::uint64_t> mount;
};

std::optional<EntryId> entry_id(int dir_fd, const char* name, int flags) {
  struct statx sx {};
  constexpr unsigned kWanted = STATX_TYPE | STATX_MODE | STATX_INO | STATX_MNT_ID;
  if (::statx(dir_fd, name, flags | AT_NO_AUTOMOUNT, kWanted, &sx) != 0) return std::nullopt;
  EntryId id{sx.stx_mode, makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino, std::nullopt};
  if ((sx.stx_mask & STATX_MNT_ID) != 0) id.mount = sx.stx_mnt_id;
  return id;
}

// Whether two folders lie on one file system: the same device (a btrfs subvolume shows one of its
// own on its parent's mount) and, where the system tells it, the same mount (a folder bound from
// the tree's own device shares its device). Only folders are compared: an overlay whose layers lie
// on two file systems shows its folders with its own device but its files with their layer's.
bool same_file_system(const EntryId& a, const EntryId& b) {
  if (a.dev != b.dev) return false;
  return !a.mount || !b.mount || *a.mount == *b.mount;
}

// Whether the open folder `fd` is still the one `id` describes: not replaced since it was looked at.
bool is_folder(int fd, const EntryId& id) {
  const auto now = entry_id(fd, "", AT_EMPTY_PATH);
  return now && S_ISDIR(now->mode) && now->ino == id.ino && now->dev == id.dev && now->mount == id.mount;
}

// Opens the folder `name` of `dir_fd`, which `id` describes, for listing and emptying; with `unlock`
// it first gets whichever of its owner's read, write and search bits it lacks. A link is neither
// changed nor opened, so nothing it leads to is touched; invalid when it cannot be opened or is no
// longer that folder.
Fd open_folder(int dir_fd, const char* name, const EntryId& id, bool unlock) {
  if (unlock && (id.mode & S_IRWXU) != S_IRWXU) {
    (void)::fchmodat(dir_fd, name, (id.mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
  }
  Fd folder(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.valid() && !is_folder(folder.get(), id)) folder.reset();
  return folder;
}

// The names in a folder, all read before any is removed: removing entries while a folder is being
// read may skip others.
std::vector<std::string> entry_names(int dir_fd) {
  std::vector<std::string> names;
  const int list_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return names;
  DIR* dir = ::fdopendir(list_fd);
  if (dir == nullptr) {
    ::close(list_fd);
    return names;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// A folder on the way down from the top of the removal.
struct Level {
  Fd fd;             // closed while it is far above the deepest level
  std::string name;  // in the level above
  EntryId id;
  std::vector<std::string> names;  // entries still to remove
};

// Removes everything inside the open folder `top`, depth first, never leaving `top_id`'s file
// system. Stops where the tree was moved away under it (a folder reached through ".." that is no
// longer the one it left), since going on would act on folders outside the tree.
void empty_folder(Fd top, const EntryId& top_id) {
  std::vector<Level> levels;
  std::vector<std::string> names = entry_names(top.get());
  levels.push_back(Level{std::move(top), {}, top_id, std::move(names)});
  while (true) {
    Level& level = levels.back();
    if (level.names.empty()) {
      if (levels.size() == 1) return;
      Level done = std::move(level);
      levels.pop_back();
      Level& parent = levels.back();
      if (!parent.fd.valid()) {
        parent.fd.reset(::openat(done.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!parent.fd.valid() || !is_folder(parent.fd.get(), parent.id)) return;
      }
      (void)::unlinkat(parent.fd.get(), done.name.c_str(), AT_REMOVEDIR);
      continue;
    }
    std::string name = std::move(level.names.back());
    level.names.pop_back();
    const auto id = entry_id(level.fd.get(), name.c_str(), AT_SYMLINK_NOFOLLOW);
    if (!id) continue;
    // Anything but a folder lies in a folder already found to be on the tree's file system; a file
    // mounted over it cannot be removed.
    if (!S_ISDIR(id->mode)) {
      (void)::unlinkat(level.fd.get(), name.c_str(), 0);
      continue;
    }
    if (!same_file_system(*id, top_id)) continue;
    Fd folder = open_folder(level.fd.get(), name.c_str(), *id, true);
    if (!folder.valid()) {
      (void)::unlinkat(level.fd.get(), name.c_str(), AT_REMOVEDIR);  // an empty one still goes
      continue;
    }
    std::vector<std::string> inside = entry_names(folder.get());
    levels.push_back(Level{std::move(folder), std::move(name), *id, std::move(inside)});
    if (levels.size() > kOpenFolders) levels[levels.size() - 1 - kOpenFolders].fd.reset();
  }
}

// The path without trailing slashes, which would make the system follow a link in its last place;
// nothing for a path that ends in "." or "..", which name a folder reached through whatever comes
// before them (a link, or the parent of the tree), as `rm` refuses them.
std::optional<std::string> removal_root(const std::filesystem::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::size_t slash = text.rfind('/');
  const std::string_view last =
      slash == std::string::npos ? std::string_view(text) : std::string_view(text).substr(slash + 1);
  if (last == "." || last == "..") return std::nullopt;
  return text;
}

// Where a removal starts: its path and what lies there now; nothing when the path is refused or
// nothing lies there.
struct Root {
  std::string path;
  EntryId id;
};
std::optional<Root> find_root(const std::filesystem::path& path) {
  auto text = removal_root(path);
  if (!text) return std::nullopt;
  const auto id = entry_id(AT_FDCWD, text->c_str(), AT_SYMLINK_NOFOLLOW);
  if (!id) return std::nullopt;
  return Root{std::move(*text), *id};
}

}  // namespace

void remove_tree_forcibly(const std::filesystem::path& path) {
  const auto root = find_root(path);
  if (!root) return;
  const char* at = root->path.c_str();
  if (!S_ISDIR(root->id.mode)) {
    (void)::unlinkat(AT_FDCWD, at, 0);
    return;
  }
  if (Fd top = open_folder(AT_FDCWD, at, root->id, true); top.valid()) empty_folder(std::move(top), root->id);
  (void)::unlinkat(AT_FDCWD, at, AT_REMOVEDIR);
}

void remove_dir_contents(const std::filesystem::path& dir) {
  const auto root = find_root(dir);
  if (!root) return;
  const char* at = root->path.c_str();
  if (S_ISLNK(root->id.mode)) {
    (void)::unlinkat(AT_FDCWD, at, 0);
    return;
  }
  if (!S_ISDIR(root->id.mode)) return;
  if (Fd top = open_folder(AT_FDCWD, at, root->id, false); top.valid()) empty_folder(std::move(top), root->id);
}

}  // namespace zl
