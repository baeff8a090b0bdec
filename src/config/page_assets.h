#pragma once
#include <string>
#include <vector>

#include "config/app_config.h"

namespace zl {

// The embedded page files with the content type of their extensions.
std::vector<EmbeddedAsset> page_assets();

// "text/html", "text/css" or "text/javascript" by the key's extension; "application/octet-stream"
// otherwise.
std::string content_type_for(const std::string& key);

}  // namespace zl
