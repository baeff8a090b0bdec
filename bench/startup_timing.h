#pragma once
// Shared by the start-up benchmark programs: reports the time since the driver's ZELTO_BENCH_T0
// (wall clock in nanoseconds, taken just before the program was started) once the page has loaded.
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zl::bench {

inline void report_and_exit() {
  const auto now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const char* t0 = std::getenv("ZELTO_BENCH_T0");
  const long long start = t0 != nullptr ? std::atoll(t0) : now;
  std::printf("%.1f\n", static_cast<double>(now - start) / 1e6);
  std::fflush(stdout);
  std::_Exit(0);
}

// Ends the program with its report when the view's page has finished loading.
inline void exit_when_loaded(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_FINISHED) report_and_exit();
                   }),
                   nullptr);
}

}  // namespace zl::bench
