/*
 * Reads the system clock as a count of whole units since the epoch, with one template behind both
 * seconds and milliseconds.
 */
#include "core/clock.h"

#include <chrono>

namespace zl {
namespace {

template <class Unit>
Result<std::uint64_t> unix_time_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before the epoch fails here, as the unsigned cast would make its negative count a
  // huge time.
  if (since.count() < 0) return fail("second time provided was later than self");
  return static_cast<std::uint64_t>(std::chrono::duration_cast<Unit>(since).count());
}

}  // namespace

Result<std::uint64_t> unix_seconds_now() { return unix_time_now<std::chrono::seconds>(); }
Result<std::uint64_t> unix_millis_now() { return unix_time_now<std::chrono::milliseconds>(); }

}  // namespace zl
