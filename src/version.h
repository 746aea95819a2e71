#pragma once
#include <string_view>

namespace vorn_lib {
// Identity of the application as fixed in config/app.json.
std::string_view product_name();
std::string_view version();
std::string_view identifier();
}  // namespace vorn_lib
