#pragma once
// Hands a URL to the system opener.
#include <string>

#include "core/result.h"

namespace zl {

// Runs the system opener with `url` as its one argument (no shell, standard streams on /dev/null)
// and waits for it. A text beginning with "-" is refused, so it cannot pass as an option.
Result<void> open_url(const std::string& url);

}  // namespace zl
