#include <unistd.h>

#include <climits>

#include "core/json/json.h"
#include "shell/path_ops.h"
#include "shell/shell_commands.h"

namespace zl::shell {
namespace {

Result<std::vector<std::string>> text_list(const CommandContext& ctx, const char* key) {
  ZL_TRY(const Json v, ctx.args.value(key));
  std::vector<std::string> out;
  if (v.is_array()) {
    for (const auto& p : v) {
      if (!p.is_string()) break;
      out.push_back(p.get<std::string>());
    }
    if (out.size() == v.size()) return out;
  }
  return fail("invalid args `" + std::string(key) + "` for command `" + ctx.args.command() +
              "`: expected an array of texts");
}

std::string current_dir() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string("/");
}

}  // namespace

Result<std::string> path_command(const CommandContext& ctx, const std::string& name) {
  const auto text = [](const std::string& s) { return write_json(Json(s)); };
  if (name == "join" || name == "resolve") {
    ZL_TRY(const auto parts, text_list(ctx, "paths"));
    return text(name == "join" ? path_join(parts) : path_resolve(parts, current_dir()));
  }
  if (name == "resolve_directory") {
    ZL_TRY(const std::string dir, ctx.args.text("directory"));
    ZL_TRY(std::string base, base_directory(dir, ctx.core.config.identity.identifier));
    if (ctx.raw.is_object() && ctx.raw.contains("path")) {
      ZL_TRY(const std::string rel, ctx.args.text("path"));
      base = path_resolve({base, rel}, "/");
    }
    return text(base);
  }
  ZL_TRY(const std::string path, ctx.args.text("path"));
  if (name == "normalize") return text(path_normalize(path));
  if (name == "dirname") return text(path_dirname(path));
  if (name == "extname") return text(path_extname(path));
  if (name == "is_absolute") return std::string(path_is_absolute(path) ? "true" : "false");
  if (name == "basename") {
    std::optional<std::string> ext;
    if (ctx.raw.is_object() && ctx.raw.contains("ext")) {
      ZL_TRY(ext, ctx.args.text("ext"));
    }
    return text(path_basename(path, ext));
  }
  return fail(command_not_found_text("path:" + name));
}

}  // namespace zl::shell
