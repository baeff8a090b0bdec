#pragma once
// How an expected hash from a manifest or checksum file is compared with a computed one.
#include <string_view>

namespace zl {

// Equal length and equal bytes once ASCII A-Z are folded to lower case; nothing is trimmed, so
// surrounding blanks make the values differ.
bool digest_matches(std::string_view expected, std::string_view actual);

}  // namespace zl
