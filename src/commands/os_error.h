#pragma once
// Error texts of failed system calls, written the way the page shows them.
#include <string>
#include <string_view>

namespace vorn_lib::commands {

// "{C library message} (os error {n})", e.g. "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// True when text is well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

}  // namespace vorn_lib::commands
