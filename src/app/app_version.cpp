#include "app/app_version.h"

// A test build sets another text to exercise the start-up failure. This file defines nothing else,
// so that build can link its own copy in place of this one.
#ifndef ZELTO_APP_VERSION_TEXT
#define ZELTO_APP_VERSION_TEXT "0.0.1"
#endif

namespace zl {

const char* app_version_text() { return ZELTO_APP_VERSION_TEXT; }

}  // namespace zl
