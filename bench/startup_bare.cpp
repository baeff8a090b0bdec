// A bare WebKitGTK window of the launcher's size showing a page of the same size (the bootstrap
// page's three files, read from the source tree, as one document), ending with a timing report
// once the page has loaded.
#include <fstream>
#include <sstream>
#include <string>

#include "startup_timing.h"

namespace {

std::string read(const char* name) {
  std::ifstream f(std::string(ZELTO_PAGE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

int main() {
  std::string page = read("index.html");
  const std::string style = "<style>" + read("style.css") + "</style>";
  const std::string script = "<script>" + read("app.js") + "</script>";
  page.replace(page.find("<link rel=\"stylesheet\" href=\"./style.css\" />"),
               std::string("<link rel=\"stylesheet\" href=\"./style.css\" />").size(), style);
  page.replace(page.find("<script src=\"./app.js\"></script>"),
               std::string("<script src=\"./app.js\"></script>").size(), script);

  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  GtkWidget* view = webkit_web_view_new();
  gtk_widget_set_size_request(view, 720, 420);
  gtk_container_add(GTK_CONTAINER(window), view);
  zl::bench::exit_when_loaded(WEBKIT_WEB_VIEW(view));
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
