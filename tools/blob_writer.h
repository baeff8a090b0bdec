/*
 * Turns bytes in a string into C++ source text and saves it; a failed compression or write ends
 * the process with status 1, so callers have no error to check.
 */
#pragma once
// Shared by the build tools: brotli compression and C++ array output for generated sources.
#include <brotli/encode.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace zl::tools {

inline std::string brotli_compress(const std::string& in, BrotliEncoderMode mode) {
  std::string out(BrotliEncoderMaxCompressedSize(in.size()), '\0');
  // Goes in as the buffer's capacity and comes back as the compressed length, to which the output
  // is then cut.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, mode, in.size(),
                             reinterpret_cast<const std::uint8_t*>(in.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    std::fprintf(stderr, "brotli compression failed\n");
    std::exit(1);
  }
  out.resize(size);
  return out;
}

inline std::string byte_array(const std::string& name, const std::string& bytes) {
  std::string out = "const unsigned char " + name + "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) out += "\n   ";
    // Without the cast, byte 0xFF would print as -1 instead of 255 where char is signed.
    out += " " + std::to_string(static_cast<unsigned char>(bytes[i])) + ",";
  }
  return out + "\n};\n";
}

inline void write_text_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  // Flushing first brings out late write errors; a failed open is caught here too.
  if (!f.flush()) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace zl::tools
