// Runs check_install_health once, as the window's thread would, so that a script can time it beside
// sha256sum on the same jars. The install directory follows HOME, resolved as the command does.
//   health-bench MANIFEST_JSON
#include <cstdio>
#include <functional>
#include <string>

#include "app/app_handle.h"
#include "app/layout.h"
#include "core/json/json.h"
#include "core/json/record.h"
#include "install/install_health.h"

namespace {

class BenchApp : public zl::AppHandle {
 public:
  void emit(const std::string&, const std::string&) override {}
  void run_on_main_thread(std::function<void()> task) override { task(); }
  void minimize_window(const std::string&) override {}
  const zl::Settings& settings() const override { return zl::builtin_settings(); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return std::fprintf(stderr, "usage: health-bench MANIFEST_JSON\n"), 2;
  const auto json = zl::parse_json(argv[1]);
  if (!json.ok()) return std::fprintf(stderr, "%s\n", json.error().c_str()), 2;
  const auto manifest = zl::read_record(zl::pack_manifest_def(), *json);
  if (!manifest.ok()) return std::fprintf(stderr, "%s\n", manifest.error().c_str()), 2;
  const BenchApp app;
  const auto layout = zl::resolve_layout(app);
  if (!layout.ok()) return std::fprintf(stderr, "%s\n", layout.error().c_str()), 1;
  const auto health = zl::check_install_health(*layout, *manifest);
  if (!health.ok()) return std::fprintf(stderr, "%s\n", health.error().c_str()), 1;
  std::printf("%s\n", zl::to_json(*health).c_str());
  return 0;
}
