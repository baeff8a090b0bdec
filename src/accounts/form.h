#pragma once
// application/x-www-form-urlencoded bodies: writing requests and reading Microsoft's replies.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zl {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Fields in the given order; unreserved bytes (alphanumerics and "*-._") as they are, blanks as
// "+", everything else as %XX.
std::string form_encode(const FormFields& fields);

// One name or value as `form_encode` writes it.
std::string form_escape(std::string_view value);

// Pairs separated by "&" (empty ones skipped), each split at its first "=", "+" read as a blank and
// percent escapes decoded; the decoded bytes are read as UTF-8 with invalid sequences replaced.
FormFields parse_form(std::string_view body);

}  // namespace zl
