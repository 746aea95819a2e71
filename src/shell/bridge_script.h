#pragma once
// Scripts the shell adds to the page before any page script runs.
#include <string_view>

namespace vorn_lib::shell {

// Defines window.__VORN__ (the page-side interface) and the shell's internal entry points.
std::string_view bridge_script();

// The opener's link interception: external links clicked in the page open outside.
std::string_view link_interception_script();

}  // namespace vorn_lib::shell
