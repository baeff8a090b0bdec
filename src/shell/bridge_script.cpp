/*
 * Builds the JavaScript that gives a page its API, by filling a fixed template with JSON made from
 * the command names, the configuration and the window's label. In the page, invoke numbers each
 * call, keeps its promise in `pending` and posts the call as JSON text. The native side answers
 * through settle with that number and delivers events through event with handler ids. Both maps
 * are private to the script's closure, and their ids start at 1 again in each new document.
 */
#include "shell/bridge_script.h"

#include "core/json/json.h"
#include "shell/shell_commands.h"

namespace zl::shell {
namespace {

// Placeholders: __LABEL__, __CHANNEL__, __COMMANDS__ (module -> command names), __MODULES__.
constexpr const char* kTemplate = R"js((() => {
  "use strict";
  if (window.__ZELTO__ || !window.webkit || !window.webkit.messageHandlers) return;
  const channel = window.webkit.messageHandlers[__CHANNEL__];
  if (!channel) return;
  const LABEL = __LABEL__;
  const COMMANDS = __COMMANDS__;
  const MODULES = __MODULES__;

  const pending = new Map();
  const handlers = new Map();
  let nextCall = 1;
  let nextHandler = 1;

  const base64 = (bytes) => {
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(s);
  };

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      const msg = { id, cmd: String(cmd) };
      if (args instanceof ArrayBuffer) msg.bytes = base64(new Uint8Array(args));
      else if (ArrayBuffer.isView(args)) msg.bytes = base64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
      else msg.args = args === undefined ? {} : args;
      pending.set(id, { resolve, reject });
      try {
        channel.postMessage(JSON.stringify(msg));
      } catch (e) {
        pending.delete(id);
        reject(String(e));
      }
    });
  }

  Object.defineProperty(window, "__ZELTO_IPC__", {
    value: Object.freeze({
      settle(id, ok, value) {
        const p = pending.get(id);
        if (!p) return;
        pending.delete(id);
        (ok ? p.resolve : p.reject)(value);
      },
      event(name, ids, payload) {
        for (const id of ids) {
          const handler = handlers.get(id);
          if (!handler) continue;
          try {
            handler({ event: name, id, payload });
          } catch (e) {
            console.error(e);
          }
        }
      },
    }),
  });

  const camel = (name) => name.replace(/_([a-z])/g, (_, c) => c.toUpperCase());
  const wrappers = (module) =>
    Object.fromEntries((COMMANDS[module] || []).map((n) => [camel(n), (args) => invoke(`${module}:${n}`, args)]));

  async function unlisten(event, id) {
    handlers.delete(id);
    await invoke("event:unlisten", { event, eventId: id });
  }
  const event = {
    async listen(event, handler) {
      // The handler is in place before the shell can deliver anything to it.
      const id = nextHandler++;
      handlers.set(id, handler);
      try {
        await invoke("event:listen", { event, handler: id });
      } catch (e) {
        handlers.delete(id);
        throw e;
      }
      return () => unlisten(event, id);
    },
    unlisten,
    emit: (event, payload) => invoke("event:emit", { event, payload }),
    emitTo: (target, event, payload) => invoke("event:emit_to", { target, event, payload }),
  };

  class Size {
    constructor(width, height) { this.width = width; this.height = height; }
  }
  class Position {
    constructor(x, y) { this.x = x; this.y = y; }
  }
  class LogicalSize extends Size {
    toPhysical(scale) { return new PhysicalSize(this.width * scale, this.height * scale); }
  }
  class PhysicalSize extends Size {
    toLogical(scale) { return new LogicalSize(this.width / scale, this.height / scale); }
  }
  class LogicalPosition extends Position {
    toPhysical(scale) { return new PhysicalPosition(this.x * scale, this.y * scale); }
  }
  class PhysicalPosition extends Position {
    toLogical(scale) { return new LogicalPosition(this.x / scale, this.y / scale); }
  }

  const windowModule = Object.fromEntries(
    Object.entries(wrappers("window")).map(([k, f]) => [k, (args) => f({ label: LABEL, ...(args || {}) })]));
  const all = {
    app: wrappers("app"),
    core: { invoke },
    dpi: { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition },
    event,
    image: wrappers("image"),
    menu: wrappers("menu"),
    // The real shell has nothing to stand in for.
    mocks: {},
    path: wrappers("path"),
    tray: wrappers("tray"),
    webview: wrappers("webview"),
    webviewWindow: { getCurrent: () => ({ label: LABEL, ...windowModule }) },
    window: { getCurrent: () => ({ label: LABEL, ...windowModule }), ...windowModule },
    updater: wrappers("updater"),
  };
  const api = {};
  for (const m of MODULES) if (all[m]) api[m] = Object.freeze(all[m]);
  Object.defineProperty(window, "__ZELTO__", { value: Object.freeze(api), enumerable: true });
})();
)js";

// Replaces the first occurrence only and leaves the text alone when the token is absent. That
// suffices because the template holds each token once; a second use would stay in the script
// unreplaced.
void replace(std::string& s, const std::string& token, const std::string& value) {
  const std::size_t at = s.find(token);
  if (at != std::string::npos) s.replace(at, token.size(), value);
}

}  // namespace

// The script defines nothing when the channel named kChannel is not registered, so the message
// handler has to be in place before the script runs. It also stops when window.__ZELTO__ already
// exists, so a second run in one document changes nothing.
std::string bridge_script(const ShellCore& core, const WindowState& window) {
  // Groups the commands by module: "app:name" and "app:version" become {"app":["name","version"]}.
  // An object from the start, so that no commands at all still gives {} and not null.
  Json commands = Json::object();
  for (const std::string_view name : shell_command_names()) {
    // Each name needs its colon. Without one, find gives npos, npos + 1 wraps to 0, and the whole
    // name would serve as both module and command.
    const std::size_t colon = name.find(':');
    // A new key starts as null, and push_back turns null into an array. Names keep their
    // underscores here; the script makes the camel-case form, so "app:bundle_type" is offered as
    // app.bundleType but still sent under its original name.
    commands[std::string(name.substr(0, colon))].push_back(name.substr(colon + 1));
  }
  // Decides which modules become members of window.__ZELTO__. The script skips a name it has no
  // module for, and naming one twice only sets the same member again.
  Json modules = Json::array();
  for (const auto& m : core.config.scriptModules) modules.push_back(m);
  // The updater module depends on this flag as well as on the configured list, so it can appear
  // without being listed there.
  if (core.updater) modules.push_back("updater");
  // A fresh copy for each call, since the label differs from window to window.
  std::string script = kTemplate;
  // JSON text is also a JavaScript expression, so the tokens stand in the template without quotes
  // and the inserted values bring their own.
  replace(script, "__CHANNEL__", json_quote(kChannel));
  // Each search starts at the front and also sees the values already inserted, so a value must not
  // contain a token that is replaced after it.
  replace(script, "__LABEL__", json_quote(window.config->label));
  replace(script, "__COMMANDS__", write_json(commands));
  replace(script, "__MODULES__", write_json(modules));
  return script;
}

}  // namespace zl::shell
