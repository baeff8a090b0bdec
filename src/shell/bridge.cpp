#include <jsc/jsc.h>

#include "commands/dispatcher.h"
#include "core/base64.h"
#include "core/json/json.h"
#include "core/text.h"
#include "shell/bridge_script.h"
#include "shell/shell_commands.h"
#include "shell/shell_parts.h"

namespace zl::shell {
namespace {

// Sends one answer back to the page that made the call, from whatever thread gives it.
Responder make_responder(const std::shared_ptr<ShellCore>& core, WindowState* window, std::uint64_t call) {
  const std::uint64_t document = window->document;
  return [core, window, document, call](Result<std::string> result) {
    std::string script = "window.__ZELTO_IPC__&&window.__ZELTO_IPC__.settle(" + std::to_string(call) + ",";
    script += result.ok() ? "true," + *result : "false," + json_quote(utf8_lossy(result.error()));
    script += ");";
    // `core` keeps the window's state alive until the loop has run this.
    post_to_main([core, window, document, script = std::move(script)] { run_in_page(*window, document, script); });
  };
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* js_result, gpointer data) {
  auto* link = static_cast<WindowLink*>(data);
  WindowState* window = link->window;
  // Calls count only from the shell's own pages; the navigation guard keeps every other page out
  // of the view, and this stops one that slipped in anyway.
  if (!window->open || !is_own_origin(webkit_web_view_get_uri(window->view))) return;

  JSCValue* value = webkit_javascript_result_get_js_value(js_result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  auto message = parse_json(text);
  g_free(text);
  if (!message.ok() || !message->is_object() || !(*message)["id"].is_number_unsigned() ||
      !(*message)["cmd"].is_string()) {
    return;
  }
  const std::uint64_t call = (*message)["id"].get<std::uint64_t>();
  const std::string command = (*message)["cmd"].get<std::string>();
  Responder respond = make_responder(link->app->core(), window, call);

  InvokePayload payload = Json::object();
  if (message->contains("bytes")) {
    const Json& b = (*message)["bytes"];
    auto bytes = b.is_string() ? base64_decode(b.get<std::string>()) : Result<std::string>(fail("not text"));
    if (!bytes.ok()) {
      respond(fail("invalid bytes payload for command " + command + ": " + bytes.error()));
      return;
    }
    payload = RawBytes{std::move(bytes).value()};
  } else if (message->contains("args")) {
    payload = (*message)["args"];
  }

  std::shared_ptr<AppHandle> app = link->app;
  if (*link->handler && (*link->handler)(command, payload, app, respond)) return;
  ShellCore& core = *link->app->core();
  if (is_shell_command(core, command)) {
    respond(
        run_guarded("command " + command, [&] { return run_shell_command(core, *window, true, command, payload); }));
    return;
  }
  respond(fail(command_not_found_text(command)));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document starts with no listeners and owes no answers.
  if (event == WEBKIT_LOAD_COMMITTED) {
    auto* window = static_cast<WindowState*>(data);
    ++window->document;
    window->listeners.clear();
  }
}

}  // namespace

void connect_bridge(WebKitUserContentManager* manager, WindowLink* link) {
  const std::string signal = std::string("script-message-received::") + kChannel;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), link);
  webkit_user_content_manager_register_script_message_handler(manager, kChannel);
  g_signal_connect(link->window->view, "load-changed", G_CALLBACK(on_load_changed), link->window);
}

}  // namespace zl::shell
