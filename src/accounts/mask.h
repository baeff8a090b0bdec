#pragma once
// Keeping the secrets of a sign-in out of the texts it gives back.
#include <string>
#include <string_view>
#include <vector>

namespace zl {

// Every token, refresh token, user hash and code that a sign-in has sent or received so far.
using Secrets = std::vector<std::string>;

// `text` with each secret replaced by "***" wherever it occurs, longest first: as sent, as a JSON
// string or a form field carries it. A server that quotes a request or a token back can do so under
// any key and in any layout, so only the value itself finds it. Values shorter than
// `kShortestSecret` bytes are left alone: no token is that short, and masking them would garble the
// rest of the text.
std::string mask_secrets(std::string_view text, const Secrets& secrets);

inline constexpr std::size_t kShortestSecret = 8;

}  // namespace zl
