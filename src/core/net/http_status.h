#pragma once
// How failure texts show an HTTP status: the code and its standard reason phrase.
#include <string>

namespace zl {

// "404 Not Found"; a code without a standard phrase reads "599 <unknown status code>". The
// server's own phrase is never used.
std::string status_text(long code);

// Whether the final status counts as success (200 to 299).
inline bool http_success(long code) { return code >= 200 && code <= 299; }

}  // namespace zl
