/*
 * Answers with the launcher's version from a string literal, so the returned view never dangles.
 */
#include "update/current_version.h"

namespace zl {

std::string_view current_launcher_version() { return "0.0.1"; }

}  // namespace zl
