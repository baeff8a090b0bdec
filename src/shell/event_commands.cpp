// The event module: the page's listeners and the events it sends.
#include "core/json/json.h"
#include "shell/shell_commands.h"

namespace zl::shell {
namespace {

// The page chooses the handler id and gets the same number back. Listening again with an id
// already registered for the event changes nothing.
Result<std::string> event_listen(const CommandContext& c) {
  ZL_TRY(const std::string event, c.args.text("event"));
  ZL_TRY(const std::uint64_t handler, c.args.u64("handler"));
  // Checked before the map is touched, so a refused name leaves no entry behind.
  if (event.empty()) return fail("event name must not be empty");
  c.caller.listeners[event].insert(handler);
  return std::to_string(handler);
}

Result<std::string> event_unlisten(const CommandContext& c) {
  ZL_TRY(const std::string event, c.args.text("event"));
  ZL_TRY(const std::uint64_t id, c.args.u64("eventId"));
  const auto it = c.caller.listeners.find(event);
  // An unknown event or id is no error. The last removal leaves an empty set behind, which
  // deliver_event skips.
  if (it != c.caller.listeners.end()) it->second.erase(id);
  return std::string("null");
}

// A call without a payload yields JSON null, where reading the argument directly would have to
// deal with a missing key.
Result<Json> optional_payload(const CommandContext& c) {
  if (!c.raw.is_object() || !c.raw.contains("payload")) return Json(nullptr);
  return c.args.value("payload");
}

Result<std::string> event_emit(const CommandContext& c) {
  ZL_TRY(const std::string event, c.args.text("event"));
  ZL_TRY(const Json payload, optional_payload(c));
  // Goes to each open window that listens, the sender's included. The null answer does not tell
  // whether there was one.
  deliver_event(c.core, event, write_json(payload));
  return std::string("null");
}

// The target may be "main" or {"label":"main"}; both select the same window. A label that no open
// window has delivers nothing and still answers null.
Result<std::string> event_emit_to(const CommandContext& c) {
  ZL_TRY(const Json target, c.args.value("target"));
  ZL_TRY(const std::string event, c.args.text("event"));
  ZL_TRY(const Json payload, optional_payload(c));
  std::string label;
  if (target.is_string()) {
    label = target.get<std::string>();
  } else if (target.is_object() && target.contains("label") && target["label"].is_string()) {
    label = target["label"].get<std::string>();
  } else {
    return fail("invalid args `target` for command `event:emit_to`: expected a window label");
  }
  deliver_event(c.core, event, write_json(payload), &label);
  return std::string("null");
}

constexpr ShellCommand kCommands[] = {
    {"event:emit", event_emit},
    {"event:emit_to", event_emit_to},
    {"event:listen", event_listen},
    {"event:unlisten", event_unlisten},
};

}  // namespace

// The span points at an array with static storage, so it stays valid for the whole run.
std::span<const ShellCommand> event_commands() { return kCommands; }

}  // namespace zl::shell
