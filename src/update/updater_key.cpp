/*
 * Counts a key made up solely of Unicode whitespace as missing.
 */
#include "update/updater_key.h"

#include "core/text.h"

namespace zl {

bool updater_configured(std::string_view updater_pubkey) { return !trim_unicode_whitespace(updater_pubkey).empty(); }

}  // namespace zl
