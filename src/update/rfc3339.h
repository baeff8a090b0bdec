#pragma once
// RFC 3339 date and time texts ("2024-05-01T12:30:00Z", "1990-12-31T15:59:60.25-08:00").
#include <string_view>

#include "core/result.h"

namespace zl {

// Checks the RFC 3339 date-time form: a full date, "T", a time with optional fraction and an
// offset ("Z" or +hh:mm / -hh:mm). "T" and "Z" may be lower case. Day numbers follow the month
// and leap years; second 60 (a leap second) is accepted. Fails with what is wrong.
Result<void> check_rfc3339(std::string_view text);

}  // namespace zl
