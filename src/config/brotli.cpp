/*
 * Decompresses one complete brotli stream held in memory: the decoder gets all the input at once,
 * and its output is collected through a fixed buffer.
 */
#include "config/brotli.h"

#include <brotli/decode.h>

#include <cstdint>
#include <memory>

namespace zl {

Result<std::string> brotli_decode(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return fail("brotli: cannot create a decoder");
  std::string out;
  std::size_t avail_in = compressed.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::uint8_t buffer[16384];
  while (true) {
    std::size_t avail_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    const auto r = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Append before looking at the result, because the last round can deliver bytes together with
    // success. When the decoder only needs more room, no branch below returns and the loop offers
    // the emptied buffer again.
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - avail_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      // Success marks the stream's own end, so leftover input is not part of it and the whole
      // result is refused.
      if (avail_in != 0) return fail("brotli: trailing bytes after the stream");
      return out;
    }
    // All input was handed over at the start, so a request for more means the stream was cut
    // short.
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return fail("brotli: truncated stream");
    if (r == BROTLI_DECODER_RESULT_ERROR) {
      return fail(std::string("brotli: ") + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
  }
}

}  // namespace zl
