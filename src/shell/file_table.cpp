/*
 * Looks up an embedded page file by path and decompresses its Brotli data in memory, giving the
 * same empty answer for an absent key and for a stream that fails to decode.
 */
#include "shell/file_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace vorn_lib::shell {

std::optional<std::vector<std::uint8_t>> FileTable::get(std::string_view key) const {
  // The binary search relies on the table's order; in an unsorted table, files that are present
  // could be missed.
  auto it = std::lower_bound(files_.begin(), files_.end(), key,
                             [](const EmbeddedFile& f, std::string_view k) { return f.path < k; });
  if (it == files_.end() || it->path != key) return std::nullopt;
  return brotli_decompress({it->data, it->size});
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed) {
  // Windows of 4 KiB keep the decoder's working set small; the output grows as needed.
  constexpr std::size_t WINDOW = 4096;
  // Owned here so that every return below also destroys the decoder.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(compressed.size());
  std::uint8_t window[WINDOW];
  std::size_t offset = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  while (true) {
    // For example, 10000 compressed bytes are offered as 4096, 4096 and 1808.
    std::size_t chunk = std::min(WINDOW, compressed.size() - offset);
    const std::uint8_t* next_in = compressed.data() + offset;
    std::size_t avail_in = chunk;
    do {
      std::uint8_t* next_out = window;
      std::size_t avail_out = WINDOW;
      result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out,
                                             &next_out, nullptr);
      // The decoder has moved next_out past what it wrote, so only that part of the window is
      // appended.
      out.insert(out.end(), window, next_out);
      if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    offset += chunk - avail_in;
    // Bytes after the end of the stream are ignored.
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (offset >= compressed.size()) return std::nullopt;  // truncated stream
  }
}

}  // namespace vorn_lib::shell
