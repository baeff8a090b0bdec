// Runs the real shell with a test page that checks the bridge from inside, plus checks from the
// native side. Run under a display: shell_probe SCENARIO (bridge, foreign, other-window, minimize).
// Prints one line per check and exits 0 when every check passed.
#include <brotli/encode.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/dispatcher.h"
#include "config/app_config.h"
#include "core/files/fs.h"
#include "core/json/json.h"
#include "shell/shell.h"
#include "support/temp_home.h"

#include <webkit2/webkit2.h>

namespace {

namespace fs = std::filesystem;

struct Probe {
  std::string scenario;
  int port = 0;
  fs::path opener_log;
  std::atomic<int> server_hits{0};
  std::atomic<bool> foreign_call{false};
  std::mutex mu;
  std::vector<std::string> failures;
  int passed = 0;
  bool finished = false;

  void record(const std::string& name, bool ok, const std::string& detail = "") {
    std::lock_guard<std::mutex> lock(mu);
    std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stdout);
    if (ok) {
      ++passed;
    } else {
      failures.push_back(name);
    }
  }
};

Probe probe;  // the GTK callbacks below reach it without user data

std::string compress(const std::string& in) {
  std::string out(BrotliEncoderMaxCompressedSize(in.size()), '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, in.size(),
                        reinterpret_cast<const std::uint8_t*>(in.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

std::vector<zl::EmbeddedAsset> probe_page() {
  std::vector<zl::EmbeddedAsset> assets;
  const std::pair<const char*, const char*> files[] = {
      {"index.html", "text/html"}, {"style.css", "text/css"}, {"app.js", "text/javascript"}};
  for (const auto& [name, type] : files) {
    auto text = zl::read_file(fs::path(ZELTO_PROBE_PAGE_DIR) / name);
    if (!text.ok()) {
      std::fprintf(stderr, "probe page %s: %s\n", name, text.error().c_str());
      std::exit(2);
    }
    assets.push_back({std::string("/") + name, type, compress(*text)});
  }
  return assets;
}

GtkWindow* main_window() {
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = all; l != nullptr; l = l->next) {
    GtkWidget* child = GTK_IS_WINDOW(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
    if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) found = GTK_WINDOW(l->data);
  }
  g_list_free(all);
  return found;
}

WebKitWebView* main_view() { return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(main_window()))); }

void quit_soon() {
  g_timeout_add(
      100,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

bool wait_for_file(const fs::path& p, int ms) {
  for (int i = 0; i < ms / 50 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return fs::exists(p);
}

// Checks made from the native side once the page has finished its own.
void native_checks() {
  GtkWindow* w = main_window();
  int width = 0, height = 0;
  gtk_window_get_size(w, &width, &height);
  probe.record("native: window is 720 x 420 and fixed", width == 720 && height == 420 && !gtk_window_get_resizable(w),
               std::to_string(width) + "x" + std::to_string(height));
  probe.record("native: refused setter left the title", std::string(gtk_window_get_title(w)) == "Zelto Launcher");
  if (probe.scenario == "bridge") {
    probe.record("native: no request reached the foreign server", probe.server_hits == 0,
                 std::to_string(probe.server_hits.load()) + " requests");
    const bool opened = wait_for_file(probe.opener_log, 30000);
    std::string args;
    if (opened) args = zl::read_file(probe.opener_log).value();
    probe.record("native: clicked outside link went to the system opener",
                 args == "http://127.0.0.1:" + std::to_string(probe.port) + "/outside.html\n", args);
    probe.record("native: view still shows the own origin",
                 g_str_has_prefix(webkit_web_view_get_uri(main_view()), "zelto://localhost/"));
  }
  if (probe.scenario == "minimize") {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    probe.record("native: window is iconified", (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0);
  }
}

// First the navigation guard must keep a foreign page out; then, with the guard switched off, a
// foreign page that does get into the view must still find no bridge and no command.
void load_foreign_page() {
  const std::string base = "http://127.0.0.1:" + std::to_string(probe.port) + "/";
  webkit_web_view_load_html(main_view(), "<p>foreign</p>", base.c_str());
  g_timeout_add(
      1000,
      [](gpointer) -> gboolean {
        WebKitWebView* view = main_view();
        probe.record("guard keeps a foreign page out of the view",
                     g_str_has_prefix(webkit_web_view_get_uri(view), "zelto://localhost/"),
                     webkit_web_view_get_uri(view));
        // Matching needs a closure, function or data besides the id: the guard's data is null.
        g_signal_handlers_block_matched(view, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                                        g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0, nullptr, nullptr,
                                        nullptr);
        const std::string url = "http://127.0.0.1:" + std::to_string(probe.port) + "/foreign.html";
        webkit_web_view_load_uri(view, url.c_str());
        g_timeout_add(
            100,
            [](gpointer) -> gboolean {
              static int waited = 0;
              const char* title = webkit_web_view_get_title(main_view());
              const bool ran = title != nullptr && g_str_has_prefix(title, "foreign:");
              if (!ran && (waited += 100) < 60000) return G_SOURCE_CONTINUE;
              // Give a call that got through the time to be answered.
              g_timeout_add(
                  500,
                  [](gpointer) -> gboolean {
                    const char* t = webkit_web_view_get_title(main_view());
                    probe.record("foreign page gets no bridge and cannot call a command",
                                 !probe.foreign_call && t != nullptr && std::string(t) == "foreign:undefined",
                                 std::string("title ") + (t ? t : "(none)") + ", uri " +
                                     webkit_web_view_get_uri(main_view()) + ", hits " +
                                     std::to_string(probe.server_hits.load()) +
                                     (probe.foreign_call ? ", a call got through" : ""));
                    probe.finished = true;
                    quit_soon();
                    return G_SOURCE_REMOVE;
                  },
                  nullptr);
              return G_SOURCE_REMOVE;
            },
            nullptr);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The probe's own commands in front of the real dispatcher.
bool handle(const std::string& command, zl::InvokePayload payload, const std::shared_ptr<zl::AppHandle>& app,
            zl::Responder respond) {
  const zl::Json args = std::holds_alternative<zl::Json>(payload) ? std::get<zl::Json>(payload) : zl::Json();
  if (command == "probe_scenario") {
    respond(zl::write_json(zl::Json{{"scenario", probe.scenario}, {"port", probe.port}}));
  } else if (command == "probe_report") {
    probe.record(args.value("name", std::string("?")), args.value("ok", false), args.value("detail", std::string()));
    respond(std::string("null"));
  } else if (command == "probe_bytes") {
    if (!std::holds_alternative<zl::RawBytes>(payload)) {
      respond(zl::fail("expected bytes"));
      return true;
    }
    const std::string& b = std::get<zl::RawBytes>(payload).bytes;
    if (b.size() <= 8) {
      respond(zl::write_json(zl::Json(hex(b))));
    } else {
      unsigned sum = 0;
      for (unsigned char c : b) sum = (sum + c) % 65521;
      respond(zl::write_json(zl::Json(std::to_string(b.size()) + ":" + std::to_string(sum))));
    }
  } else if (command == "probe_task") {
    // A task as the dispatcher runs one: events and the answer come from a worker thread.
    const int count = args.value("count", 0);
    std::thread([app, respond, count] {
      for (int i = 0; i < count; ++i) app->emit("probe-progress", "{\"n\":" + std::to_string(i) + "}");
      respond(std::string("\"done\""));
    }).detach();
  } else if (command == "probe_minimize") {
    std::thread([app, respond] {
      app->minimize_window("main");
      respond(std::string("null"));
    }).detach();
  } else if (command == "probe_maximize") {
    // Asked only of a window that the window manager has mapped, else GTK just notes the wish. The
    // window manager maximizes no window of a fixed size, so the window is resizable until
    // unmaximized, and the window manager is told so at once instead of at GTK's next layout.
    GtkWindow* w = main_window();
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    const bool mapped = gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_WITHDRAWN) == 0;
    if (mapped) {
      gtk_window_set_resizable(w, TRUE);
      GdkGeometry hints{};
      gtk_window_get_size(w, &hints.min_width, &hints.min_height);
      gdk_window_set_geometry_hints(gdk, &hints, GDK_HINT_MIN_SIZE);
      gtk_window_maximize(w);
    }
    respond(std::string(mapped ? "true" : "false"));
  } else if (command == "probe_unmaximize") {
    gtk_window_unmaximize(main_window());
    gtk_window_set_resizable(main_window(), FALSE);
    respond(std::string("null"));
  } else if (command == "probe_foreign") {
    probe.foreign_call = true;
    respond(std::string("null"));
  } else if (command == "probe_finish") {
    respond(std::string("null"));
    if (probe.scenario == "foreign") {
      load_foreign_page();
    } else {
      native_checks();
      probe.finished = true;
      quit_soon();
    }
  } else {
    return zl::dispatch(command, std::move(payload), app, std::move(respond));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shell_probe bridge|foreign|other-window|minimize\n");
    return 2;
  }
  probe.scenario = argv[1];
  zl::test::TempHome home;

  // A fake system opener that records what it was asked to open.
  const fs::path bin = home.path() / "bin";
  fs::create_directories(bin);
  probe.opener_log = home.path() / "opened.txt";
  {
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << probe.opener_log.string() << ".tmp' && mv '"
           << probe.opener_log.string() << ".tmp' '" << probe.opener_log.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);

  // A foreign origin on loopback that the view must never reach.
  httplib::Server server;
  server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
    ++probe.server_hits;
    res.set_content(
        "<!doctype html><script>try{window.webkit.messageHandlers.zelto.postMessage("
        "JSON.stringify({id:9,cmd:'probe_foreign',args:{}}))}catch(e){}"
        "document.title='foreign:'+typeof window.__ZELTO__</script>",
        "text/html");
  });
  probe.port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });

  auto config = zl::main_inner();
  if (!config.ok()) {
    std::fprintf(stderr, "configuration: %s\n", config.error().c_str());
    return 2;
  }
  config->assets = probe_page();
  if (probe.scenario == "other-window") config->windows[0].label = "secondary";

  zl::shell::Builder builder = zl::shell::default_builder();
  builder.plugins.push_back(zl::shell::updater_plugin());
  builder.commands = handle;
  builder.setup = [](zl::AppHandle&) -> zl::Result<void> {
    // Far beyond a normal run (a few seconds), still inside the test's time-out on a busy machine.
    g_timeout_add_seconds(
        150,
        [](gpointer) -> gboolean {
          probe.record("finished within 150 s", false);
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
    return {};
  };
  auto ran = zl::shell::run(std::move(builder), std::move(config).value());
  server.stop();
  serving.join();
  if (!ran.ok()) {
    std::fprintf(stderr, "shell: %s\n", ran.error().c_str());
    return 1;
  }
  if (!probe.finished) probe.record("page reached its end", false);
  std::printf("%d passed, %zu failed\n", probe.passed, probe.failures.size());
  const bool ok = probe.failures.empty() && probe.passed > 0;
  std::fflush(stdout);
  std::error_code ec;
  fs::remove_all(home.path(), ec);
  // The web view's helper processes and the workers are left to the exit.
  std::_Exit(ok ? 0 : 1);
}
