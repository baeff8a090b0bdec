// The path module: the lexical operations of path_ops.h and the base directories.
#include <unistd.h>

#include <climits>

#include "core/json/json.h"
#include "shell/path_ops.h"
#include "shell/shell_commands.h"

namespace zl::shell {
namespace {

// Answers go back to the page as JSON, so a text is quoted and escaped here: /a becomes "/a" with
// its quotes.
Result<std::string> text_answer(const std::string& s) { return write_json(Json(s)); }

// Reads an array argument whose elements must all be texts. An empty array is accepted, and then
// join answers "." and resolve the current directory.
Result<std::vector<std::string>> text_list(const CommandContext& ctx, const char* key) {
  ZL_TRY(const Json v, ctx.args.value(key));
  std::vector<std::string> out;
  if (v.is_array()) {
    for (const auto& p : v) {
      if (!p.is_string()) break;
      out.push_back(p.get<std::string>());
    }
    // The loop stops at the first element that is not a text, which leaves `out` shorter than the
    // array and leads to the error below.
    if (out.size() == v.size()) return out;
  }
  return fail("invalid args `" + std::string(key) + "` for command `" + ctx.args.command() +
              "`: expected an array of texts");
}

// Falls back to the root when the working directory cannot be read, so resolve still has an
// absolute path to start from.
std::string current_dir() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string("/");
}

Result<std::string> join(const CommandContext& ctx) {
  ZL_TRY(const auto parts, text_list(ctx, "paths"));
  return text_answer(path_join(parts));
}

Result<std::string> resolve(const CommandContext& ctx) {
  ZL_TRY(const auto parts, text_list(ctx, "paths"));
  return text_answer(path_resolve(parts, current_dir()));
}

// Without `path` the answer is the base directory itself. With it, the two are resolved as one
// path: base /home/u and path a/../b give /home/u/b.
Result<std::string> resolve_directory(const CommandContext& ctx) {
  ZL_TRY(const std::string dir, ctx.args.text("directory"));
  ZL_TRY(std::string base, base_directory(dir, ctx.core.config.identity.identifier));
  if (ctx.raw.is_object() && ctx.raw.contains("path")) {
    ZL_TRY(const std::string rel, ctx.args.text("path"));
    // The "/" is used only if neither part is absolute.
    base = path_resolve({base, rel}, "/");
  }
  return text_answer(base);
}

// An operation from one `path` argument to a text.
template <std::string (*Op)(std::string_view)>
Result<std::string> on_path(const CommandContext& ctx) {
  ZL_TRY(const std::string path, ctx.args.text("path"));
  return text_answer(Op(path));
}

// The bare words true and false are already valid JSON, so this answer does not go through
// text_answer.
Result<std::string> is_absolute(const CommandContext& ctx) {
  ZL_TRY(const std::string path, ctx.args.text("path"));
  return std::string(path_is_absolute(path) ? "true" : "false");
}

Result<std::string> basename(const CommandContext& ctx) {
  ZL_TRY(const std::string path, ctx.args.text("path"));
  std::optional<std::string> ext;
  // A missing `ext` stays an empty optional, which tells path_basename to cut nothing.
  if (ctx.raw.is_object() && ctx.raw.contains("ext")) {
    ZL_TRY(ext, ctx.args.text("ext"));
  }
  return text_answer(path_basename(path, ext));
}

// shell_command_names copies the names in this order, so moving a row changes the list it returns.
constexpr ShellCommand kCommands[] = {
    {"path:basename", basename},
    {"path:dirname", on_path<path_dirname>},
    {"path:extname", on_path<path_extname>},
    {"path:is_absolute", is_absolute},
    {"path:join", join},
    {"path:normalize", on_path<path_normalize>},
    {"path:resolve", resolve},
    {"path:resolve_directory", resolve_directory},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const ShellCommand> path_commands() { return kCommands; }

}  // namespace zl::shell
