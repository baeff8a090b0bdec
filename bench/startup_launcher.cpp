// The launcher's start-up exactly as main() runs it, ending with a timing report once the
// bootstrap page has loaded.
#include <pthread.h>

#include <optional>

#include "commands/dispatcher.h"
#include "config/app_config.h"
#include "shell/shell.h"
#include "startup_timing.h"

namespace {

void* build_config(void* out) {
  auto built = zl::main_inner();
  if (built.ok()) *static_cast<std::optional<zl::AppConfig>*>(out) = std::move(built).value();
  return nullptr;
}

}  // namespace

int main() {
  zl::shell::Builder builder = zl::shell::default_builder();
  builder.plugins.push_back(zl::shell::updater_plugin());
  builder.commands = zl::dispatch;
  builder.setup = [](zl::AppHandle&) -> zl::Result<void> {
    // The window and its view exist by the time the loop runs its first idle callback.
    g_idle_add(
        [](gpointer) -> gboolean {
          GList* all = gtk_window_list_toplevels();
          for (GList* l = all; l != nullptr; l = l->next) {
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
            if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) zl::bench::exit_when_loaded(WEBKIT_WEB_VIEW(child));
          }
          g_list_free(all);
          return G_SOURCE_REMOVE;
        },
        nullptr);
    return {};
  };

  std::optional<zl::AppConfig> config;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8388608);
  pthread_t thread;
  if (pthread_create(&thread, &attr, build_config, &config) != 0) return 101;
  pthread_join(thread, nullptr);
  if (!config) return 101;
  return zl::shell::run(std::move(builder), std::move(*config)).ok() ? 0 : 101;
}
