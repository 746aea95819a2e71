// The page's grants: which platform calls are allowed, for which window, page and scope.
#include <gtest/gtest.h>

#include "grants_json.h"
#include "shell/grants.h"

using namespace vorn_lib::shell;

namespace {

// The configuration in GRANTS_JSON is parsed into Grants, and check_platform_call decides each
// call from it: window label, local or remote page, service and operation, and for files and URLs
// the subject as well. The tests pin both the decisions and the size of the grant, so widening the
// configuration makes them fail until the tables here are changed too. glob_match, which handles
// wildcard patterns, is tested on its own at the end.
Grants grants() {
  auto g = parse_grants(GRANTS_JSON);
  EXPECT_TRUE(g.ok()) << (g.ok() ? "" : g.error());
  return g.value();
}

// label is the calling window's label, and subject is the path or URL the call is about, if it has
// one.
struct Case {
  const char* label;
  bool local;
  const char* service;
  const char* op;
  std::optional<std::string> subject;
  bool allowed;
};

TEST(Grants, Checks) {
  Grants g = grants();
  // Most refused rows differ from an allowed one in a single point, so a failure shows which
  // condition broke. A row such as mainx checks that a label has to match as a whole and not just
  // by its beginning.
  const Case cases[] = {
      {"main", true, "app", "version", {}, true},
      {"main", true, "app", "name", {}, true},
      {"main", true, "event", "listen", {}, true},
      {"main", true, "event", "unlisten", {}, true},
      {"main", true, "process", "restart", {}, true},
      {"main", true, "process", "exit", {}, true},
      {"main", true, "updater", "download_and_install", {}, true},
      {"main", true, "window", "toggle_maximize", {}, true},
      {"main", true, "webview", "print", {}, true},
      {"main", false, "webview", "print", {}, false},  // a remote page prints nothing
      {"main", true, "window", "set_title", {}, false},  // the only change allowed is toggling maximize
      {"other", true, "app", "version", {}, false},     // window label
      {"mainx", true, "app", "version", {}, false},
      {"", true, "app", "version", {}, false},
      {"main", false, "app", "version", {}, false},     // remote page
      {"main", true, "shortcut", "register", {}, false},  // service not granted at all
      {"main", true, "app", "exit", {}, false},
      {"main", true, "fs", "read_text_file", std::string("/etc/passwd"), false},  // empty scope
      {"main", true, "fs", "read_text_file", std::string("/home/u/a.md"), false},
      {"main", true, "fs", "exists", std::string("/"), false},
      {"main", true, "fs", "write_text_file", {}, false},
      {"main", true, "opener", "open_url", std::string("https://example.org/x"), true},
      {"main", true, "opener", "open_url", std::string("http://example.org"), true},
      {"main", true, "opener", "open_url", std::string("mailto:someone@example.org"), true},
      {"main", true, "opener", "open_url", std::string("tel:+4912345"), true},
      {"main", true, "opener", "open_url", std::string("file:///etc/passwd"), false},
      {"main", true, "opener", "open_url", std::string("javascript:alert(1)"), false},
      {"main", true, "opener", "open_url", std::string("HTTPS://EXAMPLE.ORG"), false},  // patterns are exact
      {"main", true, "opener", "open_url", std::string("ftp://example.org"), false},
      {"main", true, "opener", "open_url", {}, false},  // no URL, nothing to match
  };
  for (const auto& c : cases) {
    // The subject stays unset when the row has none, which is different from an empty one:
    // open_url without a subject is refused.
    PlatformCall call{c.label, c.local, c.service, c.op, std::nullopt};
    if (c.subject) call.subject = *c.subject;
    auto r = check_platform_call(g, call);
    EXPECT_EQ(r.ok(), c.allowed) << c.label << " " << c.local << " " << c.service << "." << c.op << " "
                                 << c.subject.value_or("") << (r.ok() ? "" : " -> " + r.error());
  }
}

TEST(Grants, RefusalsSayWhat) {
  Grants g = grants();
  auto r = check_platform_call(g, {"main", true, "fs", "read_file", std::string_view("/etc/passwd")});
  ASSERT_FALSE(r.ok());
  // The refusal names service and operation joined by a dot, so the message tells which grant the
  // call lacked.
  EXPECT_NE(r.error().find("fs.read_file"), std::string::npos);
}

TEST(Grants, OperationsPerService) {
  Grants g = grants();
  const std::pair<const char*, std::size_t> counts[] = {
      {"app", 7},   {"event", 4}, {"window", 26}, {"webview", 7}, {"menu", 22}, {"tray", 11},  {"image", 5},
      {"path", 8},  {"resources", 1}, {"dialog", 5}, {"fs", 10}, {"opener", 2}, {"process", 2}, {"updater", 4}};
  // Comparing the number of services catches an added one, which the loop over the known names
  // would miss.
  EXPECT_EQ(g.allowed.size(), std::size(counts));
  for (auto [service, n] : counts) EXPECT_EQ(g.allowed[service].size(), n) << service;
  // Ten fs operations are granted, yet no path is in scope, which is why the fs rows in the table
  // above are refused.
  EXPECT_TRUE(g.fs_scope.empty());
  EXPECT_EQ(g.opener_scope, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

TEST(Grants, MalformedConfigurationIsAnError) {
  EXPECT_FALSE(parse_grants("{").ok());
  // Valid JSON is not enough: a configuration holding only the windows list is refused as well.
  EXPECT_FALSE(parse_grants("{\"windows\": [\"main\"]}").ok());
}

TEST(Glob, Matching) {
  EXPECT_TRUE(glob_match("main", "main"));
  EXPECT_FALSE(glob_match("main", "main2"));
  // A star also matches nothing at all.
  EXPECT_TRUE(glob_match("https://*", "https://"));
  EXPECT_TRUE(glob_match("a*b*c", "aXXbYYc"));
  // The pattern has to cover the whole text: a, XX, b and YY fit, but no c is left for the end.
  EXPECT_FALSE(glob_match("a*b*c", "aXXbYY"));
  EXPECT_TRUE(glob_match("*", ""));
  // Long subjects stay fast: no exponential backtracking.
  std::string long_text(20000, 'a');
  // The text has no b, so the match must fail, and a matcher that retried every split among the
  // six stars would take far too long over 20000 letters.
  EXPECT_FALSE(glob_match("*a*a*a*a*a*b", long_text));
}

}  // namespace
