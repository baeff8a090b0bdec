// Linked into the launcher built for the update window test, beside the real main: reports what the
// bootstrap page shows. A recorder placed in the page keeps every state of the status line, the
// percentage and the bar (one per change, in order); a poll on the main loop drains it and prints
// "PAGE" and a JSON array of [percentage text, bar width, status text] states on standard output.
// It only reads the page.
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

constexpr guint kPollMs = 25;

constexpr const char* kDrain = R"js((() => {
  const status = document.getElementById("status");
  const percent = document.getElementById("percent");
  const fill = document.getElementById("barFill");
  if (!status || !percent || !fill) return "[]";
  if (!window.__observedStates) {
    const states = [];
    window.__observedStates = states;
    const record = () => states.push([percent.textContent, fill.style.width, status.textContent]);
    new MutationObserver(record).observe(document.body,
      { subtree: true, childList: true, characterData: true, attributes: true });
    record();
  }
  return JSON.stringify(window.__observedStates.splice(0));
})())js";

bool draining = false;

WebKitWebView* page_view() {
  GList* all = gtk_window_list_toplevels();
  WebKitWebView* found = nullptr;
  for (GList* l = all; l != nullptr && found == nullptr; l = l->next) {
    GtkWidget* child = GTK_IS_WINDOW(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
    if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) found = WEBKIT_WEB_VIEW(child);
  }
  g_list_free(all);
  return found;
}

void on_drained(GObject* view, GAsyncResult* result, gpointer) {
  draining = false;
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == nullptr) {
    g_clear_error(&error);  // the page was not there yet
    return;
  }
  if (jsc_value_is_string(value)) {
    char* states = jsc_value_to_string(value);
    if (g_strcmp0(states, "[]") != 0) {
      std::printf("PAGE %s\n", states);
      std::fflush(stdout);
    }
    g_free(states);
  }
  g_object_unref(value);
}

gboolean poll(gpointer) {
  WebKitWebView* view = page_view();
  if (view != nullptr && !draining) {
    draining = true;
    webkit_web_view_evaluate_javascript(view, kDrain, -1, nullptr, nullptr, nullptr, on_drained, nullptr);
  }
  return G_SOURCE_CONTINUE;
}

// Runs before main: the timeout waits on the default main loop, which the shell then runs.
[[maybe_unused]] const guint kPoll = g_timeout_add(kPollMs, poll, nullptr);

}  // namespace
