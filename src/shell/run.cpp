/*
 * Starts the shell and keeps it running until its windows are gone. run resolves the permissions,
 * calls the setup hook and registers the page scheme, then creates the state of every window
 * before open_window builds the first one. The window state and the links live in run's frame or
 * in the shared core, and the signal handlers reach them through bare pointers. on_destroy ends
 * the main loop, which lets run return and release them.
 */
#include "shell/bridge_script.h"
#include "shell/shell.h"
#include "shell/shell_parts.h"

namespace zl::shell {
namespace {

// Sizes handed to the window manager, scaled from the 512 x 512 picture: GTK on X11 keeps the
// property within 256 KiB and silently drops the larger pictures (the 512 one alone included).
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128};

// An empty picture leaves the window without an icon of its own.
void set_icon(GtkWindow* window, const RgbaImage& icon) {
  if (icon.width == 0 || icon.height == 0) return;
  // This pixbuf only borrows the pixels of `icon` and frees nothing. The scaled ones below have
  // their own memory, so the window's icons do not depend on it. A row is width * 4 bytes, one
  // byte each for red, green, blue and alpha.
  GdkPixbuf* full = gdk_pixbuf_new_from_data(reinterpret_cast<const guchar*>(icon.rgba.data()), GDK_COLORSPACE_RGB,
                                             TRUE, 8, static_cast<int>(icon.width), static_cast<int>(icon.height),
                                             static_cast<int>(icon.width * 4), nullptr, nullptr);
  GList* list = nullptr;
  for (const int size : kIconSizes) {
    list = g_list_append(list, gdk_pixbuf_scale_simple(full, size, size, GDK_INTERP_BILINEAR));
  }
  gtk_window_set_icon_list(window, list);
  // GTK copies the list and takes its own references, so ours are dropped here.
  g_list_free_full(list, g_object_unref);
  g_object_unref(full);
}

// Marks this window closed first, so that the loop sees it as such, and quits only when no other
// window is still open.
void on_destroy(GtkWidget*, gpointer data) {
  auto* link = static_cast<WindowLink*>(data);
  link->window->open = false;
  for (const auto& w : link->app->core()->windows) {
    if (w->open) return;
  }
  gtk_main_quit();
}

// Builds the view with its script, navigation guard and bridge before the address is loaded, so
// the page finds them in place from its first document on.
void open_window(ShellCore& core, WindowLink* link) {
  WindowState& w = *link->window;
  const WindowConfig& c = *w.config;

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const std::string origin_pattern = std::string(kOrigin) + "/*";
  // The null ends the list. The bridge script is injected only into top frames whose address
  // matches this pattern.
  const gchar* const allow[] = {origin_pattern.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(bridge_script(core, w).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  w.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(manager));
  // The view holds its own reference to the manager, which is why it can be fetched from the view
  // again below.
  g_object_unref(manager);
  guard_navigation(w.view);
  connect_bridge(webkit_web_view_get_user_content_manager(w.view), link);

  w.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(w.window, c.title.c_str());
  gtk_window_set_resizable(w.window, c.resizable);
  gtk_window_set_decorated(w.window, c.decorations);
  gtk_window_set_deletable(w.window, c.closable);
  gtk_window_set_accept_focus(w.window, c.focusable);
  gtk_window_set_focus_on_map(w.window, c.focus);
  gtk_window_set_keep_above(w.window, c.alwaysOnTop);
  gtk_window_set_keep_below(w.window, c.alwaysOnBottom);
  if (c.resizable) {
    gtk_window_set_default_size(w.window, static_cast<int>(c.width), static_cast<int>(c.height));
  } else {
    // A window that cannot be resized takes its content's requested size.
    gtk_widget_set_size_request(GTK_WIDGET(w.view), static_cast<int>(c.width), static_cast<int>(c.height));
  }
  // A configured position wins over centring.
  if (c.position) {
    gtk_window_move(w.window, c.position->x, c.position->y);
  } else if (c.center) {
    gtk_window_set_position(w.window, GTK_WIN_POS_CENTER);
  }
  set_icon(w.window, core.config.windowIcon);
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
  g_signal_connect(w.window, "destroy", G_CALLBACK(on_destroy), link);

  const std::string url = std::string(kOrigin) + "/" + c.url;
  webkit_web_view_load_uri(w.view, url.c_str());
  if (c.maximized) gtk_window_maximize(w.window);
  if (c.fullscreen) gtk_window_fullscreen(w.window);
  // A window configured as hidden is still created and loads its page; it is just not shown.
  if (c.visible) {
    gtk_widget_show_all(GTK_WIDGET(w.window));
    if (c.focus) gtk_window_present(w.window);
  }
}

}  // namespace

Builder default_builder() {
  Builder b;
  b.setup = [](AppHandle&) -> Result<void> { return {}; };
  return b;
}

UpdaterPlugin updater_plugin() { return UpdaterPlugin{}; }

Result<void> run(Builder builder, AppConfig config) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return fail(std::string("cannot open display ") + (display != nullptr ? display : "(DISPLAY is not set)"));
  }
  // Shared because ShellApp keeps it too, and a worker holding the handle may outlast this
  // function.
  auto core = std::make_shared<ShellCore>();
  core->config = std::move(config);
  // Done before the setup hook and before any window, so a bad permission stops the run without
  // either.
  ZL_TRY(core->grants, resolve_grants(core->config.security));
  core->updater = !builder.plugins.empty();
  g_set_application_name(core->config.identity.productName.c_str());

  auto app = std::make_shared<ShellApp>(core);
  // An empty hook is allowed. The window list is not filled yet when the hook runs.
  if (builder.setup) ZL_TRY_VOID(builder.setup(*app));

  register_page_scheme(webkit_web_context_get_default(), *core);
  std::vector<std::unique_ptr<WindowLink>> links;
  for (const auto& wc : core->config.windows) {
    core->windows.push_back(std::make_unique<WindowState>());
    // Points into core->config.windows, so that vector must not change from here on.
    core->windows.back()->config = &wc;
    links.push_back(std::make_unique<WindowLink>(WindowLink{app, &builder.commands, core->windows.back().get()}));
  }
  // A separate loop, so that on_destroy and the bridge script find the complete window list even
  // for the first window.
  for (auto& link : links) open_window(*core, link.get());
  // Without windows nothing would ever call gtk_main_quit, so the loop is not entered.
  if (!core->windows.empty()) gtk_main();
  return {};
}

}  // namespace zl::shell
