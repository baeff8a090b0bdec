/*
 * Builds a displayable copy of an argument list with the secrets masked. An argument equal to a
 * secret is replaced outright; the others go through a byte mask that is filled for all secrets
 * before any text is rebuilt, so the search never runs over inserted markers.
 */
#include "launch/arguments/redact.h"

#include <algorithm>

#include "accounts/mask.h"

namespace zl {
namespace {

// Every byte covered by some occurrence of some secret is hidden, overlapping ones included,
// and each run of hidden bytes shows as one "<redacted>".
std::string hide_embedded(const std::string& argument, const std::vector<std::string_view>& secrets) {
  std::vector<bool> hidden(argument.size(), false);
  bool any = false;
  for (const std::string_view secret : secrets) {
    // Resuming one byte on, not past the match, finds overlapping hits: "abab" in "ababab" matches
    // at 0 and 2 and hides all six bytes.
    for (std::size_t at = argument.find(secret); at != std::string::npos; at = argument.find(secret, at + 1)) {
      std::fill_n(hidden.begin() + static_cast<std::ptrdiff_t>(at), secret.size(), true);
      any = true;
    }
  }
  if (!any) return argument;
  std::string out;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    if (!hidden[i]) {
      out += argument[i];
    } else if (i == 0 || !hidden[i - 1]) {
      out += kRedactedArgument;
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> redact_arguments(const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& secrets) {
  std::vector<std::string_view> embedded;
  for (const std::string& secret : secrets) {
    if (secret.size() >= kShortestSecret) embedded.emplace_back(secret);
  }
  std::vector<std::string> out;
  out.reserve(arguments.size());
  for (const std::string& argument : arguments) {
    // Tested against the full list, not `embedded`, so a short secret is still masked when it
    // stands alone.
    const bool whole = std::any_of(secrets.begin(), secrets.end(),
                                   [&](const std::string& secret) { return !secret.empty() && secret == argument; });
    out.push_back(whole ? std::string(kRedactedArgument) : hide_embedded(argument, embedded));
  }
  return out;
}

}  // namespace zl
