// Stand-in for the URL parser while it is being written: absolute URLs of the form
// scheme://[user[:pass]@]host[:port][/path][?query][#fragment] and scheme:opaque, nothing more.
// Built only when no source in src/core defines parse_url.
#include <algorithm>
#include <cctype>

#include "core/url.h"

namespace zl {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The lambda takes unsigned char because std::tolower is undefined for negative char values,
  // which non-ASCII bytes can be.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Schemes without an entry, "file" among them, give nullopt, which compares unequal to every
// number, so parse_url keeps any port written for them.
std::optional<std::uint16_t> default_port(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

}  // namespace

bool Url::is_special() const {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

Result<Url> parse_url(std::string_view input, const Url* /*base*/) {
  const std::size_t colon = input.find(':');
  // The order of these tests matters: an empty input has no colon and stops at the first one,
  // before input[0] is read.
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(input[0]))) {
    return fail("relative URL without a base");
  }
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(input[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return fail("relative URL without a base");
  }
  Url url;
  url.scheme = lower(input.substr(0, colon));
  std::string_view rest = input.substr(colon + 1);
  // The fragment is cut off before the query, so a '?' after the '#' stays in the fragment:
  // "x:a#b?c" has the fragment "b?c" and no query.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (const auto q = rest.find('?'); q != std::string_view::npos) {
    url.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  // Without "//" the rest becomes an opaque path and the host stays absent: "mailto:a" has the
  // path "a". Special schemes need the slashes.
  if (rest.substr(0, 2) != "//") {
    if (url.is_special()) return fail("invalid URL");
    url.path = std::string(rest);
    url.opaque_path = true;
    return url;
  }
  rest = rest.substr(2);
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  // The last '@' ends the user information, and the first ':' within it splits name from password:
  // "u:p:q@h" gives "u" and "p:q".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view info = authority.substr(0, at);
    const auto c = info.find(':');
    url.username = std::string(info.substr(0, c));
    if (c != std::string_view::npos) url.password = std::string(info.substr(c + 1));
    authority = authority.substr(at + 1);
  }
  const std::size_t port_colon = authority.rfind(':');
  std::string_view host = authority;
  // A ']' after the last colon means that the colon is inside an IPv6 address: "[::1]" is all
  // host, "[::1]:8080" has a port.
  if (port_colon != std::string_view::npos && authority.find(']', port_colon) == std::string_view::npos) {
    host = authority.substr(0, port_colon);
    const std::string_view digits = authority.substr(port_colon + 1);
    if (!digits.empty()) {
      unsigned long value = 0;
      for (const char ch : digits) {
        if (!std::isdigit(static_cast<unsigned char>(ch))) return fail("invalid port number");
        value = value * 10 + static_cast<unsigned long>(ch - '0');
        // Checked after each digit, so value stays small however long the digit string is.
        if (value > 65535) return fail("invalid port number");
      }
      if (default_port(url.scheme) != value) url.port = static_cast<std::uint16_t>(value);
    }
  }
  if (host.empty() && url.is_special() && url.scheme != "file") return fail("empty host");
  url.host = lower(host);
  return url;
}

void set_host(Url& url, std::string_view value) {
  // An opaque path has no host to replace, so the call leaves the URL unchanged.
  if (url.opaque_path || value.empty()) return;
  url.host = lower(value);
}

void set_pathname(Url& url, std::string_view value) {
  if (url.opaque_path) return;
  // Keeps the path starting with a slash: "a/b" becomes "/a/b" and an empty value "/".
  url.path = (value.empty() || value[0] != '/') ? "/" + std::string(value) : std::string(value);
}

}  // namespace zl
