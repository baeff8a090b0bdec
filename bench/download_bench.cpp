// One download_to_file, or nothing at all ("idle") to measure the program's own resident size.
#include <cstdio>
#include <string>

#include "core/net/download.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "idle" && argc == 2) return 0;
  if (mode != "fetch" || argc != 4) {
    std::fprintf(stderr, "usage: download-bench idle | download-bench fetch URL TARGET\n");
    return 2;
  }
  const auto r = zl::download_to_file(zl::builtin_settings(), argv[2], argv[3]);
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  return 0;
}
