#include "core/json/json.h"
#include "shell/shell_commands.h"

namespace zl::shell {
namespace {

Json size_json(double w, double h, int scale) {
  return Json{{"width", static_cast<std::int64_t>(w * scale)}, {"height", static_cast<std::int64_t>(h * scale)}};
}

Json position_json(double x, double y, int scale) {
  return Json{{"x", static_cast<std::int64_t>(x * scale)}, {"y", static_cast<std::int64_t>(y * scale)}};
}

Json monitor_json(GdkMonitor* m) {
  if (m == nullptr) return nullptr;
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  const int scale = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  return Json{{"name", model != nullptr ? Json(model) : Json(nullptr)},
              {"size", size_json(r.width, r.height, scale)},
              {"position", position_json(r.x, r.y, scale)},
              {"scaleFactor", scale}};
}

GdkWindowState window_state(const WindowState& w) {
  GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w.window));
  return g != nullptr ? gdk_window_get_state(g) : GdkWindowState(0);
}

std::string answer(const Json& j) { return write_json(j); }

}  // namespace

Result<std::string> window_query(const CommandContext& ctx, const std::string& name) {
  if (name == "get_all_windows") {
    Json labels = Json::array();
    for (const auto& w : ctx.core.windows) {
      if (w->open) labels.push_back(w->config->label);
    }
    return answer(labels);
  }
  if (name == "get_all_webviews") {
    Json views = Json::array();
    for (const auto& w : ctx.core.windows) {
      if (w->open) views.push_back(Json{{"label", w->config->label}, {"windowLabel", w->config->label}});
    }
    return answer(views);
  }
  ZL_TRY(WindowState * w, target_window(ctx));
  GtkWidget* widget = GTK_WIDGET(w->window);
  const int scale = gtk_widget_get_scale_factor(widget);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  const GdkWindowState state = window_state(*w);

  if (name == "inner_size") {
    int width = 0, height = 0;
    gtk_window_get_size(w->window, &width, &height);
    return answer(size_json(width, height, scale));
  }
  if (name == "inner_position") {
    int x = 0, y = 0;
    if (gdk != nullptr) gdk_window_get_origin(gdk, &x, &y);
    return answer(position_json(x, y, scale));
  }
  if (name == "outer_size" || name == "outer_position") {
    GdkRectangle r{0, 0, 0, 0};
    if (gdk != nullptr) gdk_window_get_frame_extents(gdk, &r);
    return answer(name == "outer_size" ? size_json(r.width, r.height, scale) : position_json(r.x, r.y, scale));
  }
  if (name == "webview_size") {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(w->view), &a);
    return answer(size_json(a.width, a.height, scale));
  }
  if (name == "webview_position") {
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(w->view), widget, 0, 0, &x, &y);
    return answer(position_json(x, y, scale));
  }
  if (name == "internal_toggle_devtools") return std::string("null");  // no inspector in this shell
  if (name == "internal_toggle_maximize") {
    if (gtk_window_get_resizable(w->window)) {
      gtk_window_is_maximized(w->window) ? gtk_window_unmaximize(w->window) : gtk_window_maximize(w->window);
    }
    return std::string("null");
  }
  if (name == "is_always_on_top") return answer((state & GDK_WINDOW_STATE_ABOVE) != 0);
  if (name == "is_closable") return answer(static_cast<bool>(gtk_window_get_deletable(w->window)));
  if (name == "is_decorated") return answer(static_cast<bool>(gtk_window_get_decorated(w->window)));
  if (name == "is_enabled") return answer(static_cast<bool>(gtk_widget_get_sensitive(widget)));
  if (name == "is_focused") return answer(static_cast<bool>(gtk_window_has_toplevel_focus(w->window)));
  if (name == "is_fullscreen") return answer((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  if (name == "is_maximizable") return answer(w->config->maximizable);
  if (name == "is_maximized") return answer(static_cast<bool>(gtk_window_is_maximized(w->window)));
  if (name == "is_minimizable") return answer(w->config->minimizable);
  if (name == "is_minimized") return answer((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  if (name == "is_resizable") return answer(static_cast<bool>(gtk_window_get_resizable(w->window)));
  if (name == "is_visible") return answer(static_cast<bool>(gtk_widget_get_visible(widget)));
  if (name == "title") {
    const char* t = gtk_window_get_title(w->window);
    return answer(t != nullptr ? t : "");
  }
  if (name == "scale_factor") return format_f64(scale);
  if (name == "theme") {
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &theme, nullptr);
    const bool dark = prefer_dark || (theme != nullptr && g_str_has_suffix(theme, "-dark"));
    g_free(theme);
    return answer(dark ? "dark" : "light");
  }
  if (name == "current_monitor") {
    return answer(gdk != nullptr ? monitor_json(gdk_display_get_monitor_at_window(display, gdk)) : Json(nullptr));
  }
  if (name == "primary_monitor") return answer(monitor_json(gdk_display_get_primary_monitor(display)));
  if (name == "available_monitors") {
    Json all = Json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      all.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    }
    return answer(all);
  }
  if (name == "monitor_from_point") {
    ZL_TRY(const Json x, ctx.args.value("x"));
    ZL_TRY(const Json y, ctx.args.value("y"));
    if (!x.is_number() || !y.is_number()) return fail("invalid args for command `window:monitor_from_point`");
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      GdkMonitor* m = gdk_display_get_monitor(display, i);
      GdkRectangle r;
      gdk_monitor_get_geometry(m, &r);
      const int s = gdk_monitor_get_scale_factor(m);
      const double px = x.get<double>() / s, py = y.get<double>() / s;
      if (px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height) return answer(monitor_json(m));
    }
    return std::string("null");
  }
  if (name == "cursor_position") {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0, y = 0;
    if (pointer != nullptr) gdk_device_get_position(pointer, nullptr, &x, &y);
    return answer(position_json(x, y, scale));
  }
  return fail(command_not_found_text("window:" + name));
}

}  // namespace zl::shell
