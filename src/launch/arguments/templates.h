#pragma once
// The argument templates and the main class of the version chain: the vanilla document first,
// the Fabric loader profile second.
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "core/result.h"

namespace zl {

// `kind` is "jvm" or "game". Text entries of `arguments.<kind>` are taken as they are, object
// entries contribute their text `value`s when `rules_allow` lets them; anything malformed is
// skipped. A game list still empty after both documents comes from the vanilla document's
// `minecraftArguments`, split on runs of white space. Never fails.
std::vector<std::string> collect_arguments_chain(const Json& vanilla, const Json& fabric, std::string_view kind);

// The Fabric document's text `mainClass`, else the vanilla one's; "mainClass no encontrado" without either.
Result<std::string> choose_main_class(const Json& vanilla, const Json& fabric);

}  // namespace zl
