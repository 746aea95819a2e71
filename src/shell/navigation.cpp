#include "shell/navigation.h"

namespace vorn_lib::shell {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view without_fragment(std::string_view uri) {
  auto hash = uri.find('#');
  return hash == std::string_view::npos ? uri : uri.substr(0, hash);
}

}  // namespace

bool is_app_address(std::string_view uri) { return uri.substr(0, APP_ORIGIN.size()) == APP_ORIGIN; }

std::optional<std::string> url_scheme(std::string_view url) {
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  if (url.empty() || !is_alpha(url[0])) return std::nullopt;
  std::string scheme;
  for (char c : url) {
    if (c == ':') return scheme;
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return std::nullopt;
}

bool is_external_link_scheme(std::string_view url) {
  auto scheme = url_scheme(url);
  return scheme && (*scheme == "http" || *scheme == "https" || *scheme == "mailto" || *scheme == "tel");
}

NavigationVerdict decide_navigation(const NavigationRequest& r) {
  const bool clicked = r.link_click && r.user_gesture && (r.mouse_button == 0 || r.mouse_button == 1);
  if (is_app_address(r.target)) {
    // The app never opens a second window, and its page moves only by its own script (reloads,
    // the first load). A link or form in a document that points into the app's files would
    // replace the page with a bare file; only a jump within the shown page is let through.
    if (r.new_window) return NavigationVerdict::Refuse;
    if (r.link_click || r.form)
      return without_fragment(r.target) == without_fragment(r.current) ? NavigationVerdict::Allow
                                                                       : NavigationVerdict::Refuse;
    return NavigationVerdict::Allow;
  }
  if (clicked && !r.form && is_external_link_scheme(r.target)) return NavigationVerdict::OpenOutside;
  return NavigationVerdict::Refuse;
}

}  // namespace vorn_lib::shell
