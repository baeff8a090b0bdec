#pragma once
// The argument templates and the main class of the version chain: the vanilla document first,
// the Fabric loader profile second.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "launch/version_document.h"

namespace zl {

// `kind` is "jvm" or "game". The entries of `arguments.<kind>` contribute their values when
// `rules_allow` lets them (a text entry always does); what is malformed was dropped when the
// document was read. A game list still empty after both documents comes from the vanilla document's
// `minecraftArguments`, split on runs of white space. Never fails.
std::vector<std::string> collect_arguments_chain(const VersionDocument& vanilla, const VersionDocument& fabric,
                                                 std::string_view kind);

// The Fabric document's text `mainClass`, else the vanilla one's; "mainClass no encontrado" without either.
Result<std::string> choose_main_class(const VersionDocument& vanilla, const VersionDocument& fabric);

}  // namespace zl
