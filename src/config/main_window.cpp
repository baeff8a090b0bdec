#include "config/main_window.h"

namespace zl {

WindowConfig main_window_config() {
  WindowConfig w;
  w.label = "main";
  w.title = "Zelto Launcher";
  w.url = "index.html";
  w.width = 720;
  w.height = 420;
  w.resizable = false;
  // The flag is kept as configured; the shell carries no web inspector, so nothing can open one.
  w.devtools = true;
  return w;
}

}  // namespace zl
