// Where the window may go: the app's own page stays, a click on an outside link goes to the
// desktop's handler, everything else is refused.
#include <gtest/gtest.h>

#include "shell/navigation.h"

using namespace vorn_lib::shell;

namespace {

// Serves both as the address of the first load and as the current page of the simulated clicks.
constexpr const char* kPage = "vorn://app/index.html";

struct Case {
  const char* what;
  NavigationRequest request;
  NavigationVerdict verdict;
};

// Builds a genuine user click on the app's page, which the cases then vary in one or two fields.
// Button 1 is the left button, 2 the middle one, and 0 stands for a link followed by keyboard.
NavigationRequest click(const char* target, unsigned button = 1) {
  NavigationRequest r;
  r.target = target;
  r.current = kPage;
  r.link_click = true;
  r.user_gesture = true;
  r.mouse_button = button;
  return r;
}

// Works on a copy, so a shared request such as reload or script_away can be varied in one case and
// used unchanged in another. The plain function pointer accepts only lambdas without captures.
NavigationRequest with(NavigationRequest r, void (*change)(NavigationRequest&)) {
  change(r);
  return r;
}

TEST(Navigation, Verdicts) {
  using V = NavigationVerdict;
  NavigationRequest first_load;
  first_load.target = kPage;
  // An empty current address stands for a window that has loaded nothing yet.
  first_load.current = "";
  NavigationRequest reload = first_load;
  reload.current = kPage;
  NavigationRequest script_away;  // a script sets location to an outside page
  script_away.target = "http://127.0.0.1:8000/evil";
  script_away.current = kPage;

  // OpenOutside takes everything at once: a link click, a user gesture, button 0 or 1, and one of
  // http, https, mailto or tel. Inside the app, the page itself and jumps to its fragments are
  // allowed, but other paths of the same origin are refused. A form is refused even when it goes
  // to the page's own path, and so is a new window showing the app's page.
  const Case cases[] = {
      {"first load", first_load, V::Allow},
      {"reload", reload, V::Allow},
      {"jump within the page", click("vorn://app/index.html#fn-1"), V::Allow},
      {"link into the app's files", click("vorn://app/__image?path=%2Fetc%2Fpasswd"), V::Refuse},
      {"relative link of a document", click("vorn://app/notes.md"), V::Refuse},
      {"click on a web link", click("http://127.0.0.1:8000/link"), V::OpenOutside},
      {"click on a secure web link", click("https://example.org/"), V::OpenOutside},
      {"click on a mail link", click("mailto:someone@example.org"), V::OpenOutside},
      {"click on a phone link", click("tel:+4912345"), V::OpenOutside},
      {"link opened by the keyboard", click("https://example.org/", 0), V::OpenOutside},
      {"middle click", click("https://example.org/", 2), V::Refuse},
      {"click on a file link", click("file:///etc/passwd"), V::Refuse},
      {"click on a data link", click("data:text/html,<script>1</script>"), V::Refuse},
      {"click on a script link", click("javascript:alert(1)"), V::Refuse},
      {"click on an unknown scheme", click("smb://host/share"), V::Refuse},
      {"link followed without a user", with(click("https://example.org/"), [](NavigationRequest& r) { r.user_gesture = false; }), V::Refuse},
      {"script leaves the page", script_away, V::Refuse},
      {"form sent to a web address",
       with(click("http://127.0.0.1:8000/form"), [](NavigationRequest& r) { r.link_click = false; r.form = true; }),
       V::Refuse},
      {"form sent into the app",
       with(click("vorn://app/index.html?q=1"), [](NavigationRequest& r) { r.link_click = false; r.form = true; }),
       V::Refuse},
      {"new window for a clicked web link", with(click("https://example.org/"), [](NavigationRequest& r) { r.new_window = true; }),
       V::OpenOutside},
      {"new window without a click", with(script_away, [](NavigationRequest& r) { r.new_window = true; }), V::Refuse},
      {"new window of the app's page", with(reload, [](NavigationRequest& r) { r.new_window = true; }), V::Refuse},
      {"look-alike origin", click("vorn://apple/index.html"), V::Refuse},
      {"other host of the scheme", click("vorn://evil/index.html"), V::Refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(decide_navigation(c.request), c.verdict) << c.what;
}

TEST(Navigation, SchemesOfUrls) {
  // The scheme comes back in lower case, so callers can compare it directly. It may contain "+"
  // but has to begin with a letter, and text without a scheme gives nullopt.
  EXPECT_EQ(url_scheme("HTTPS://x"), "https");
  EXPECT_EQ(url_scheme("svn+ssh://x"), "svn+ssh");
  EXPECT_EQ(url_scheme("/etc/passwd"), std::nullopt);
  EXPECT_EQ(url_scheme("1http://x"), std::nullopt);
  EXPECT_EQ(url_scheme("no scheme here"), std::nullopt);
  EXPECT_EQ(url_scheme(""), std::nullopt);
  EXPECT_TRUE(is_app_address("vorn://app/"));
  EXPECT_FALSE(is_app_address("vorn://app"));
  EXPECT_FALSE(is_app_address("VORN://app/"));
}

}  // namespace
