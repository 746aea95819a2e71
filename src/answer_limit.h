#pragma once
// The one bound on what the native side hands to the page, and on what it reads for it.
//
// Every answer reaches the page as one JavaScript string; the engine aborts the whole process on
// a string longer than it can hold (2^31 - 1 code units), and well before that such an answer
// costs gigabytes on both sides of the bridge. 1 GiB leaves room for the largest document the
// parser takes (256 MiB of text) and its JSON form, and stays far from the engine's limit.
#include <cstddef>
#include <string>
#include <string_view>

namespace vorn_lib {

inline constexpr std::size_t MAX_ANSWER_BYTES = std::size_t{1} << 30;

// "larger than 1 GiB, the most Vorn hands to the page": the end of the error texts of the cap.
inline std::string over_answer_limit_text() { return "larger than 1 GiB, the most Vorn hands to the page"; }

// Bytes the text takes as a JSON string, quotes left out: a control character is written as six
// ("\u0001"), a quote, a backslash and the common controls as two, everything else as itself.
inline std::size_t json_escaped_size(std::string_view text) {
  static constexpr struct Widths {
    unsigned char w[256];
    constexpr Widths() : w() {
      for (int c = 0; c < 256; ++c) w[c] = c < 0x20 ? 6 : 1;
      for (char c : {'"', '\\', '\b', '\t', '\n', '\f', '\r'}) w[static_cast<unsigned char>(c)] = 2;
    }
  } WIDTHS;
  std::size_t size = 0;
  for (char c : text) size += WIDTHS.w[static_cast<unsigned char>(c)];
  return size;
}

}  // namespace vorn_lib
