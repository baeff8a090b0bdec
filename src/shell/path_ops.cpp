/*
 * Computes path results on text alone, without asking whether a file exists, and finds the named
 * base directories. path_normalize does the central work: path_join and path_resolve build one
 * longer string and leave dots and doubled slashes to it. path_dirname and path_basename trim
 * trailing slashes but keep dots as they are, and path_extname works on the basename.
 * base_directory depends on the environment or, for the program's own folder, on a link under
 * /proc.
 */
#include "shell/path_ops.h"

#include <cstdlib>
#include <filesystem>

#include "app/layout.h"
#include "core/text.h"

namespace zl::shell {
namespace {

// Stops at one character, so "/" and "//" both end as "/" and the root is never lost.
std::string_view strip_trailing_slashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

// A relative or empty TMPDIR is ignored, so the result is always absolute.
std::string temp_dir() {
  const char* v = std::getenv("TMPDIR");
  if (v != nullptr && v[0] == '/') return v;
  return "/tmp";
}

}  // namespace

// Keeps a stack of components. For "/a/../../b" the first ".." removes a, the second has nothing
// left to remove and is dropped, and the result is "/b". The relative "a/../../b" must keep that
// second one and gives "../b".
std::string path_normalize(std::string_view path) {
  const bool absolute = path_is_absolute(path);
  std::vector<std::string_view> parts;
  for (const std::string_view seg : split_path_components(path)) {
    if (seg == "..") {
      // A ".." already on the stack stands for a climb above the start, so another one must not
      // cancel it.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(seg);
      }
    } else {
      parts.push_back(seg);
    }
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string path_join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  return path_normalize(joined);
}

// With cwd /w, the parts "/a", "b" give "/a/b" and "b", "c" give "/w/b/c". Parts to the left of
// the last absolute one are ignored.
std::string path_resolve(const std::vector<std::string>& parts, const std::string& cwd) {
  std::string resolved;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
    if (path_is_absolute(*it)) return path_normalize(resolved);
  }
  return path_normalize(resolved.empty() ? cwd : cwd + "/" + resolved);
}

std::string path_dirname(std::string_view path) {
  if (path.empty()) return ".";
  const std::string_view p = strip_trailing_slashes(path);
  const std::size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Trims again for doubled slashes: "a//b" leaves "a/" here and answers "a". For "/a" nothing is
  // left, which means the root.
  const std::string_view dir = strip_trailing_slashes(p.substr(0, slash));
  return dir.empty() ? "/" : std::string(dir);
}

std::string path_basename(std::string_view path, std::optional<std::string_view> ext) {
  std::string_view p = strip_trailing_slashes(path);
  if (p == "/") return "";
  const std::size_t slash = p.rfind('/');
  if (slash != std::string_view::npos) p.remove_prefix(slash + 1);
  // The name must be longer than `ext`, so cutting ".txt" turns "a.txt" into "a" but leaves a file
  // named ".txt" whole.
  if (ext && !ext->empty() && p.size() > ext->size() && p.substr(p.size() - ext->size()) == *ext) {
    p.remove_suffix(ext->size());
  }
  return std::string(p);
}

std::string path_extname(std::string_view path) {
  const std::string base = path_basename(path, std::nullopt);
  const std::size_t dot = base.rfind('.');
  // A leading dot marks a hidden file, not an extension. The name ".." needs its own test because
  // its last dot is at index 1.
  if (dot == std::string::npos || dot == 0 || base == "..") return "";
  return base.substr(dot);
}

bool path_is_absolute(std::string_view path) { return !path.empty() && path[0] == '/'; }

// The app names append the identifier to the user directory: with data directory /d and identifier
// x, "appLog" gives /d/x/logs. An unlisted name is an error.
Result<std::string> base_directory(const std::string& name, const std::string& identifier) {
  if (name == "temp") return temp_dir();
  if (name == "resource") {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail("cannot find the program's folder: " + ec.message());
    return exe.parent_path().string();
  }
  // The install directory's rule: without a home directory none of these is known.
  const auto known = [&identifier](const std::optional<std::filesystem::path>& dir, bool app,
                                   const char* tail = "") -> Result<std::string> {
    if (!dir) return fail("unknown path");
    return app ? dir->string() + "/" + identifier + tail : dir->string();
  };
  const auto config = [] { return xdg_base_dir("XDG_CONFIG_HOME", ".config"); };
  const auto cache = [] { return xdg_base_dir("XDG_CACHE_HOME", ".cache"); };
  if (name == "home") return known(home_dir(), false);
  if (name == "data") return known(app_data_dir(), false);
  if (name == "config") return known(config(), false);
  if (name == "cache") return known(cache(), false);
  if (name == "appData" || name == "appLocalData") return known(app_data_dir(), true);
  if (name == "appConfig") return known(config(), true);
  if (name == "appCache") return known(cache(), true);
  if (name == "appLog") return known(app_data_dir(), true, "/logs");
  return fail("unknown base directory `" + name + "`");
}

}  // namespace zl::shell
