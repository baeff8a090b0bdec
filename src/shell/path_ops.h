#pragma once
// Lexical POSIX path operations behind the page's path module; nothing here touches the disk
// except the base directories, which read the environment.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zl::shell {

// "." and ".." resolved, repeated and trailing slashes dropped; "" becomes ".".
std::string path_normalize(std::string_view path);
// The non-empty parts joined by "/" and normalised; "." when all are empty.
std::string path_join(const std::vector<std::string>& parts);
// The parts applied right to left until one is absolute, over `cwd`, normalised.
std::string path_resolve(const std::vector<std::string>& parts, const std::string& cwd);
std::string path_dirname(std::string_view path);
// The last component; `ext` is cut off its end when it is a proper suffix.
std::string path_basename(std::string_view path, std::optional<std::string_view> ext);
// The last component's extension with its dot ("" for none and for dot files).
std::string path_extname(std::string_view path);
bool path_is_absolute(std::string_view path);

// A named base directory ("home", "temp", "data", "config", "cache", "appData", "appConfig",
// "appCache", "appLocalData", "appLog", "resource"); the app ones end in `identifier`. Those under
// the home directory follow the install directory's rule and fail with "unknown path" without one.
Result<std::string> base_directory(const std::string& name, const std::string& identifier);

}  // namespace zl::shell
