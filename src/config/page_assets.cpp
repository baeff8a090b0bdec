/*
 * Turns the compiled-in page files into assets, choosing each content type from the end of the
 * file's key.
 */
#include "config/page_assets.h"

#include "config/embedded.h"

namespace zl {

std::string content_type_for(const std::string& key) {
  const auto ends_with = [&](const char* ext) {
    const std::string e(ext);
    // The length test comes first, since the subtraction would wrap for a key shorter than the
    // extension. Case counts: ".HTML" does not match ".html".
    return key.size() >= e.size() && key.compare(key.size() - e.size(), e.size(), e) == 0;
  };
  if (ends_with(".html") || ends_with(".htm")) return "text/html";
  if (ends_with(".css")) return "text/css";
  if (ends_with(".js") || ends_with(".mjs")) return "text/javascript";
  return "application/octet-stream";
}

std::vector<EmbeddedAsset> page_assets() {
  std::vector<EmbeddedAsset> out;
  for (const auto& f : embedded_page_files()) {
    // The bytes stay compressed; the explicit size keeps zero bytes inside them.
    out.push_back(
        EmbeddedAsset{f.key, content_type_for(f.key), std::string(reinterpret_cast<const char*>(f.data), f.size)});
  }
  return out;
}

}  // namespace zl
