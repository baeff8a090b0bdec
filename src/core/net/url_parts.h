#pragma once
// Pieces of the URL parser shared by its source files: percent-encode sets and host parsing.
#include <string>
#include <string_view>

#include "core/result.h"

namespace zl::url_parts {

enum class EncodeSet { kC0Control, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

// Appends one code point, UTF-8 percent-encoded when the set holds it (every non-ASCII byte is held).
void append_encoded(std::string& out, char32_t c, EncodeSet set);
void append_encoded(std::string& out, std::string_view utf8, EncodeSet set);

std::string percent_decode(std::string_view text);

// The serialised host ("example.org", "10.0.0.1", "[::1]"), or the parser's failure text.
// Non-special URLs have opaque hosts: kept as written apart from percent-encoding.
Result<std::string> parse_host(std::string_view input, bool opaque);

}  // namespace zl::url_parts
