#pragma once
// Small UTF-8 helpers shared by the pipeline's modules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn_lib::markdown::unicode {

// Decodes the character at `i` and advances `i`; a malformed byte decodes as U+FFFD, one byte long.
char32_t next(std::string_view s, std::size_t& i);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// Length of the white space at the start of `s`, in bytes.
std::size_t leading_white_space(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
inline std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

// Full lower-case mapping in the root locale.
std::string to_lower(std::string_view s);

// Alphabetic, or general category Nd, Nl or No.
bool is_alphanumeric(char32_t c);

void append_utf8(std::string& out, char32_t c);

}  // namespace vorn_lib::markdown::unicode
