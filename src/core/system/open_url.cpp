#include "core/system/open_url.h"

#include "core/system/process.h"

namespace zl {
namespace {

// The desktop's opener, found through PATH.
constexpr const char* kSystemOpener = "xdg-open";

}  // namespace

Result<void> open_url(const std::string& url) {
  // The opener reads a leading "-" as one of its options, whatever follows.
  if (!url.empty() && url[0] == '-') return fail("url no valida: no puede empezar con '-'");
  ZL_TRY(const ExitStatus status, run_and_wait(kSystemOpener, {url}, Stdio::Null));
  if (!status.success()) return fail(std::string(kSystemOpener) + " failed: " + describe_exit(status));
  return {};
}

}  // namespace zl
