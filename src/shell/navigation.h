#pragma once
// Where the window may go. The window belongs to the app's own page (vorn://app/): a document,
// a diagram or a form must not take it anywhere else, because any page shown in it would be
// talking to the shell. A user's click on a web, mail or phone link is for the desktop's handler.
#include <optional>
#include <string>
#include <string_view>

namespace vorn_lib::shell {

inline constexpr std::string_view APP_ORIGIN = "vorn://app/";

// True for an address of the app's own page and files.
bool is_app_address(std::string_view uri);

// The scheme of an absolute URL in lower case ("https"), or nothing when the text has none.
std::optional<std::string> url_scheme(std::string_view url);

// The schemes the desktop's handler is asked to open: http, https, mailto and tel.
bool is_external_link_scheme(std::string_view url);

struct NavigationRequest {
  std::string_view target;   // the address the navigation leads to
  std::string_view current;  // the address the frame shows now
  bool new_window = false;   // a request for a new window (target "_blank", window.open)
  bool link_click = false;   // started by activating a link
  bool form = false;         // a form submission
  bool user_gesture = false; // the user clicked or pressed a key
  unsigned mouse_button = 0; // 0 for keys, 1 for the primary button
};

enum class NavigationVerdict {
  Allow,        // the app's own page loads or reloads, or jumps within itself
  Refuse,       // nothing happens
  OpenOutside,  // refused here, and the address goes to the desktop's default handler
};

NavigationVerdict decide_navigation(const NavigationRequest& request);

}  // namespace vorn_lib::shell
