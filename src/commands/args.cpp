/*
 * Looks up a command's arguments by key and decodes them to the type asked for. Each getter goes
 * through find and, where it converts, a core reader, whose error is wrapped by invalid to name
 * the key and the command.
 */
#include "commands/args.h"

namespace zl {

Failure Args::invalid(const char* key, const std::string& reason) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason);
}

// The pointer leads into `payload_`, so it must not outlive this Args. JSON that is not an object
// is reported like a missing key.
Result<const Json*> Args::find(const char* key) const {
  if (std::holds_alternative<RawBytes>(payload_)) {
    return invalid(key, "command " + command_ + " expected a value for key " + key + " but received a bytes payload");
  }
  const Json& obj = std::get<Json>(payload_);
  if (obj.is_object()) {
    const auto it = obj.find(key);
    if (it != obj.end()) return &*it;
  }
  return invalid(key, "command " + command_ + " missing required key " + key);
}

Result<std::string> Args::text(const char* key) const {
  ZL_TRY(const Json* v, find(key));
  auto r = read_text(*v);
  if (!r.ok()) return invalid(key, r.error());
  return std::move(r).value();
}

Result<std::uint64_t> Args::u64(const char* key) const {
  ZL_TRY(const Json* v, find(key));
  auto r = read_u64(*v);
  if (!r.ok()) return invalid(key, r.error());
  return r.value();
}

Result<bool> Args::boolean(const char* key) const {
  ZL_TRY(const Json* v, find(key));
  auto r = read_bool(*v);
  if (!r.ok()) return invalid(key, r.error());
  return r.value();
}

// Returns a copy of the value whatever its type; a key holding JSON null counts as present.
Result<Json> Args::value(const char* key) const {
  ZL_TRY(const Json* v, find(key));
  return *v;
}

}  // namespace zl
