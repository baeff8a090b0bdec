// The URL parser: a parsed address serialises to a text that parses again to the same address.
// Input: the address, optionally followed by a NUL byte and a base address.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "core/net/url.h"

using zl::fuzz::check;

namespace {

void check_reparses(const zl::Url& url) {
  const std::string href = url.href();
  const auto again = zl::parse_url(href);
  check(again.ok(), "a serialised address parses again");
  check(again->href() == href, "a serialised address parses to the same address");
  check(again->scheme == url.scheme && again->username == url.username && again->password == url.password &&
            again->host == url.host && again->port == url.port && again->path == url.path &&
            again->query == url.query && again->fragment == url.fragment,
        "a serialised address keeps its parts");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = all.find('\0');
  const std::string_view input = all.substr(0, nul);
  std::optional<zl::Url> base;
  if (nul != std::string_view::npos) {
    auto parsed = zl::parse_url(all.substr(nul + 1));
    if (parsed.ok()) {
      check_reparses(*parsed);
      base = std::move(parsed).value();
    }
  }
  const auto url = zl::parse_url(input, base ? &*base : nullptr);
  if (url.ok()) check_reparses(*url);
  return 0;
}
