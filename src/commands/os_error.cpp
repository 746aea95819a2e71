/*
 * Formats a system error number as message text followed by the number, and checks byte strings
 * for well-formed UTF-8. The two functions share no state.
 */
#include "commands/os_error.h"

#include <cstring>
#include <string>

namespace vorn_lib::commands {

namespace {
// strerror_r comes in two flavours; these overloads accept either.
[[maybe_unused]] const char* pick_message(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* pick_message(const char* result, const char*) { return result; }
}  // namespace

std::string os_error_text(int error_number) {
  char buffer[256] = {};
  // The return type of strerror_r selects the overload: an int status means the text is in buffer,
  // while a returned pointer is itself the text and may lie outside buffer.
  const char* message = pick_message(strerror_r(error_number, buffer, sizeof buffer), buffer);
  std::string text(message);
  text.append(" (os error ").append(std::to_string(error_number)).append(")");
  return text;
}

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // E0 9F BF would spell U+07FF, which fits in two bytes, so after E0 the second byte must
      // start at A0.
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    // A sequence cut off by the end of the text fails here, before its later bytes are read.
    if (size - i < length) return false;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace vorn_lib::commands
