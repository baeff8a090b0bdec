/*
 * Decompresses the built-in window icon and checks its size against its dimensions.
 */
#include "config/window_icon.h"

#include "config/brotli.h"
#include "config/embedded.h"

namespace zl {

Result<RgbaImage> window_icon() {
  const EmbeddedImage icon = embedded_window_icon();
  RgbaImage img;
  img.width = icon.width;
  img.height = icon.height;
  ZL_TRY(img.rgba, brotli_decode(std::string_view(reinterpret_cast<const char*>(icon.rgba.data), icon.rgba.size)));
  // Widening the first factor makes the product a size_t; 512 x 512 needs 1048576 bytes.
  if (img.rgba.size() != std::size_t{img.width} * img.height * 4) return fail("window icon: wrong number of bytes");
  return img;
}

}  // namespace zl
