#pragma once
// A WHATWG URL parser for the addresses the launcher meets (special and non-special schemes, IPv4,
// IPv6 and international hosts, percent-encoding, dot segments), with the host and path setters.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zl {

struct Url {
  std::string scheme;                 // lower case, without ":"
  std::string username;               // percent-encoded
  std::string password;               // percent-encoded
  std::optional<std::string> host;    // serialised host ("example.com", "127.0.0.1", "[::1]"); empty for file:///
  std::optional<std::uint16_t> port;  // absent when default or not given
  std::string path;                   // serialised path ("/a/b", or the opaque path of non-special URLs)
  bool opaque_path = false;
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  std::string href() const;  // the serialisation
  bool is_special() const;
};

// Parses `input` against an optional base; a failure gives the parser's error text.
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

// The URL Standard's host, hostname and pathname setters. A value the setter refuses leaves the URL
// unchanged, except that a host followed by an out-of-range port still takes the host, as browsers do.
void set_host(Url& url, std::string_view value);
void set_hostname(Url& url, std::string_view value);
void set_pathname(Url& url, std::string_view value);

}  // namespace zl
