#pragma once
// The copy of an argument list that the launch log shows, with secrets hidden.
#include <string>
#include <string_view>
#include <vector>

namespace zl {

inline constexpr std::string_view kRedactedArgument = "<redacted>";

// Same length and order. An argument equal to a non-empty secret becomes "<redacted>"; a secret
// inside a longer argument is replaced there by "<redacted>" as well when it has at least
// kShortestSecret bytes, as in the masking of error texts: a shorter one (the offline token "0")
// is no real token and would garble every argument that holds its letters.
std::vector<std::string> redact_arguments(const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& secrets);

}  // namespace zl
