#include <thread>

#include "core/system/open_url.h"
#include "shell/shell_parts.h"

namespace zl::shell {
namespace {

bool is_web_address(const char* uri) {
  return uri != nullptr && (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://"));
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_origin(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Top-level and subframe navigations alike: a foreign frame could reach the message channel.
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      is_web_address(uri)) {
    open_externally(uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

void open_externally(const std::string& uri) {
  // The opener may wait for the browser it starts; keep the window's loop free meanwhile. Nobody
  // waits for the outcome: a link that cannot be opened stays unopened.
  std::thread([uri] { (void)open_url(uri); }).detach();
}

void guard_navigation(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_view), nullptr);
}

}  // namespace zl::shell
