#pragma once
// Data compiled in from files generated at build time (tools/embed_assets, tools/draw_icon).
#include <cstddef>
#include <cstdint>
#include <span>

namespace zl {

struct EmbeddedBlob {
  const char* key;
  const unsigned char* data;
  std::size_t size;
};

// The page's files, brotli-compressed, keyed "/index.html", "/style.css", "/app.js".
std::span<const EmbeddedBlob> embedded_page_files();

struct EmbeddedImage {
  std::uint32_t width;
  std::uint32_t height;
  EmbeddedBlob rgba;  // brotli-compressed RGBA rows
};

EmbeddedImage embedded_window_icon();

}  // namespace zl
