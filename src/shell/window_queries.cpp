// The window and webview modules: questions about a window, answered from GTK.
#include "core/json/json.h"
#include "shell/shell_commands.h"

namespace zl::shell {
namespace {

// GTK and GDK measure in application pixels, and the page gets device pixels: a window of 800 by
// 600 at scale 2 is answered as 1600 by 1200. The cast drops a fraction, so the JSON always holds
// whole numbers.
Json size_json(double w, double h, int scale) {
  return Json{{"width", static_cast<std::int64_t>(w * scale)}, {"height", static_cast<std::int64_t>(h * scale)}};
}

// Same conversion as size_json. A coordinate can be negative, for example on a monitor left of the
// origin, so the cast goes to a signed type.
Json position_json(double x, double y, int scale) {
  return Json{{"x", static_cast<std::int64_t>(x * scale)}, {"y", static_cast<std::int64_t>(y * scale)}};
}

// A null monitor becomes JSON null, so callers can pass on what GDK returned without a check of
// their own.
Json monitor_json(GdkMonitor* m) {
  if (m == nullptr) return nullptr;
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  // Each monitor is converted with its own scale factor, not with that of the window that asks.
  const int scale = gdk_monitor_get_scale_factor(m);
  // GDK may know no model for a monitor; the name is then null rather than an empty text.
  const char* model = gdk_monitor_get_model(m);
  return Json{{"name", model != nullptr ? Json(model) : Json(nullptr)},
              {"size", size_json(r.width, r.height, scale)},
              {"position", position_json(r.x, r.y, scale)},
              {"scaleFactor", scale}};
}

std::string answer(const Json& j) { return write_json(j); }

GtkWidget* widget(const WindowState& w) { return GTK_WIDGET(w.window); }
int scale(const WindowState& w) { return gtk_widget_get_scale_factor(widget(w)); }
GdkDisplay* display(const WindowState& w) { return gtk_widget_get_display(widget(w)); }
// Null until the GTK window is realized, so each user of this checks the result before asking GDK.
GdkWindow* gdk(const WindowState& w) { return gtk_widget_get_window(widget(w)); }

// With no GdkWindow there are no state bits, so the questions built on this (on top, fullscreen,
// minimized) answer false.
GdkWindowState gdk_state(const WindowState& w) {
  GdkWindow* g = gdk(w);
  return g != nullptr ? gdk_window_get_state(g) : GdkWindowState(0);
}

// The rectangle in root window coordinates, including the borders and title bar the window manager
// adds. It stays all zero while the window has no GdkWindow.
GdkRectangle frame(const WindowState& w) {
  GdkRectangle r{0, 0, 0, 0};
  if (GdkWindow* g = gdk(w)) gdk_window_get_frame_extents(g, &r);
  return r;
}

// Answers `Query` about the window the call names.
template <Json (*Query)(WindowState&)>
Result<std::string> on_window(const CommandContext& ctx) {
  // Finding the window can fail; that error is then the answer and `Query` is not run. As `Query`
  // is a template argument, each instance is a plain function that fits the command table.
  ZL_TRY(WindowState * w, target_window(ctx));
  return answer(Query(*w));
}

// The size GTK keeps for the window, without the window manager's frame; outer_size includes that
// frame.
Json inner_size(WindowState& w) {
  int width = 0, height = 0;
  gtk_window_get_size(w.window, &width, &height);
  return size_json(width, height, scale(w));
}

// Where the window's own area starts on the screen, inside any frame; 0, 0 before the window is
// realized.
Json inner_position(WindowState& w) {
  int x = 0, y = 0;
  if (GdkWindow* g = gdk(w)) gdk_window_get_origin(g, &x, &y);
  return position_json(x, y, scale(w));
}

Json outer_size(WindowState& w) {
  const GdkRectangle r = frame(w);
  return size_json(r.width, r.height, scale(w));
}

Json outer_position(WindowState& w) {
  const GdkRectangle r = frame(w);
  return position_json(r.x, r.y, scale(w));
}

Json webview_size(WindowState& w) {
  GtkAllocation a;
  gtk_widget_get_allocation(GTK_WIDGET(w.view), &a);
  return size_json(a.width, a.height, scale(w));
}

Json webview_position(WindowState& w) {
  int x = 0, y = 0;
  // Maps the view's top left corner into the window's coordinates, so the answer is relative to
  // the window and not to the screen. When GTK cannot translate, it stores nothing and the zeros
  // stand.
  gtk_widget_translate_coordinates(GTK_WIDGET(w.view), widget(w), 0, 0, &x, &y);
  return position_json(x, y, scale(w));
}

Json toggle_devtools(WindowState&) { return nullptr; }  // no inspector in this shell

Json toggle_maximize(WindowState& w) {
  // A window that cannot be resized is left as it is, and the call still succeeds with null.
  // Otherwise this only asks the window manager, so is_maximized may give the old answer for a
  // moment.
  if (gtk_window_get_resizable(w.window)) {
    gtk_window_is_maximized(w.window) ? gtk_window_unmaximize(w.window) : gtk_window_maximize(w.window);
  }
  return nullptr;
}

Json is_always_on_top(WindowState& w) { return (gdk_state(w) & GDK_WINDOW_STATE_ABOVE) != 0; }
Json is_closable(WindowState& w) { return static_cast<bool>(gtk_window_get_deletable(w.window)); }
Json is_decorated(WindowState& w) { return static_cast<bool>(gtk_window_get_decorated(w.window)); }
Json is_enabled(WindowState& w) { return static_cast<bool>(gtk_widget_get_sensitive(widget(w))); }
Json is_focused(WindowState& w) { return static_cast<bool>(gtk_window_has_toplevel_focus(w.window)); }
Json is_fullscreen(WindowState& w) { return (gdk_state(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0; }
// This one and is_minimizable come from the window's configuration, not from GTK, so `config` must
// be set.
Json is_maximizable(WindowState& w) { return w.config->maximizable; }
Json is_maximized(WindowState& w) { return static_cast<bool>(gtk_window_is_maximized(w.window)); }
Json is_minimizable(WindowState& w) { return w.config->minimizable; }
Json is_minimized(WindowState& w) { return (gdk_state(w) & GDK_WINDOW_STATE_ICONIFIED) != 0; }
Json is_resizable(WindowState& w) { return static_cast<bool>(gtk_window_get_resizable(w.window)); }
// The widget's own visible flag: a minimized window still counts as visible.
Json is_visible(WindowState& w) { return static_cast<bool>(gtk_widget_get_visible(widget(w))); }

Json title(WindowState& w) {
  const char* t = gtk_window_get_title(w.window);
  // A window without a title answers an empty text, not null.
  return t != nullptr ? t : "";
}

// The desktop's theme, whichever window asks.
Json theme(WindowState&) {
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  // g_object_get hands over a copy of the theme name, which is why it is freed below.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
               nullptr);
  // Either sign is enough: the dark preference, or a theme name such as "Adwaita-dark". The suffix
  // is compared with its case.
  const bool dark = prefer_dark || (name != nullptr && g_str_has_suffix(name, "-dark"));
  g_free(name);
  return dark ? "dark" : "light";
}

Json current_monitor(WindowState& w) {
  GdkWindow* g = gdk(w);
  // Without a GdkWindow GDK cannot tell which monitor the window is on, so the answer is null.
  return g != nullptr ? monitor_json(gdk_display_get_monitor_at_window(display(w), g)) : Json(nullptr);
}

// A display need not have a primary monitor; monitor_json then turns the null into JSON null.
Json primary_monitor(WindowState& w) { return monitor_json(gdk_display_get_primary_monitor(display(w))); }

Json available_monitors(WindowState& w) {
  GdkDisplay* d = display(w);
  Json all = Json::array();
  for (int i = 0; i < gdk_display_get_n_monitors(d); ++i) all.push_back(monitor_json(gdk_display_get_monitor(d, i)));
  return all;
}

Json cursor_position(WindowState& w) {
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display(w)));
  int x = 0, y = 0;
  // Root window coordinates, scaled below by the window's factor. A seat without a pointer answers
  // 0, 0.
  if (pointer != nullptr) gdk_device_get_position(pointer, nullptr, &x, &y);
  return position_json(x, y, scale(w));
}

Result<std::string> scale_factor(const CommandContext& ctx) {
  ZL_TRY(WindowState * w, target_window(ctx));
  // Written by format_f64 rather than through `answer`, which would write the int as a JSON
  // integer.
  return format_f64(scale(*w));
}

Result<std::string> monitor_from_point(const CommandContext& ctx) {
  ZL_TRY(WindowState * w, target_window(ctx));
  ZL_TRY(const Json x, ctx.args.value("x"));
  ZL_TRY(const Json y, ctx.args.value("y"));
  // Whole numbers and fractions both pass; a text such as "12" does not.
  if (!x.is_number() || !y.is_number()) return fail("invalid args for command `window:monitor_from_point`");
  GdkDisplay* d = display(*w);
  for (int i = 0; i < gdk_display_get_n_monitors(d); ++i) {
    GdkMonitor* m = gdk_display_get_monitor(d, i);
    GdkRectangle r;
    gdk_monitor_get_geometry(m, &r);
    const int s = gdk_monitor_get_scale_factor(m);
    // The point comes in device pixels while the geometry is in application pixels, so it is
    // divided by the scale of the monitor being tested: 3000 at scale 2 is compared as 1500.
    const double px = x.get<double>() / s, py = y.get<double>() / s;
    // The right and bottom edges do not belong to the monitor. Of two side by side, with the first
    // 1920 wide, x = 1920 falls on the second only. The first match wins.
    if (px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height) return answer(monitor_json(m));
  }
  // A point on no monitor is a normal answer, not an error.
  return std::string("null");
}

Result<std::string> all_windows(const CommandContext& ctx) {
  Json labels = Json::array();
  for (const auto& w : ctx.core.windows) {
    // Closed windows can still stand in the list, so `open` decides. This command and all_webviews
    // name no target window.
    if (w->open) labels.push_back(w->config->label);
  }
  return answer(labels);
}

Result<std::string> all_webviews(const CommandContext& ctx) {
  Json views = Json::array();
  for (const auto& w : ctx.core.windows) {
    // Each window holds one view, which goes by the window's label; hence the same text twice.
    if (w->open) views.push_back(Json{{"label", w->config->label}, {"windowLabel", w->config->label}});
  }
  return answer(views);
}

// Maps command names to their handlers, in alphabetical order. A query over one window goes in
// through on_window; a handler that reads arguments, walks all windows or writes its own text
// stands here directly.
constexpr ShellCommand kCommands[] = {
    {"webview:get_all_webviews", all_webviews},
    {"webview:internal_toggle_devtools", on_window<toggle_devtools>},
    {"webview:webview_position", on_window<webview_position>},
    {"webview:webview_size", on_window<webview_size>},
    {"window:available_monitors", on_window<available_monitors>},
    {"window:current_monitor", on_window<current_monitor>},
    {"window:cursor_position", on_window<cursor_position>},
    {"window:get_all_windows", all_windows},
    {"window:inner_position", on_window<inner_position>},
    {"window:inner_size", on_window<inner_size>},
    {"window:internal_toggle_maximize", on_window<toggle_maximize>},
    {"window:is_always_on_top", on_window<is_always_on_top>},
    {"window:is_closable", on_window<is_closable>},
    {"window:is_decorated", on_window<is_decorated>},
    {"window:is_enabled", on_window<is_enabled>},
    {"window:is_focused", on_window<is_focused>},
    {"window:is_fullscreen", on_window<is_fullscreen>},
    {"window:is_maximizable", on_window<is_maximizable>},
    {"window:is_maximized", on_window<is_maximized>},
    {"window:is_minimizable", on_window<is_minimizable>},
    {"window:is_minimized", on_window<is_minimized>},
    {"window:is_resizable", on_window<is_resizable>},
    {"window:is_visible", on_window<is_visible>},
    {"window:monitor_from_point", monitor_from_point},
    {"window:outer_position", on_window<outer_position>},
    {"window:outer_size", on_window<outer_size>},
    {"window:primary_monitor", on_window<primary_monitor>},
    {"window:scale_factor", scale_factor},
    {"window:theme", on_window<theme>},
    {"window:title", on_window<title>},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const ShellCommand> window_commands() { return kCommands; }

}  // namespace zl::shell
