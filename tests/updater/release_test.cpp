// The release description the endpoint answers, and the endpoint address.
#include <gtest/gtest.h>

#include "shell/services/updater/release.h"

using namespace vorn_lib::shell::updater;

namespace {
// The two packages differ in address and signature, so a parser that picks the wrong platform is
// caught.
const char* FULL = R"({"version":"1.0.6","notes":"Faster.","pub_date":"2026-12-01T09:00:00Z",
  "platforms":{"linux-x86_64":{"url":"https://example.org/vorn","signature":"untrusted comment: x\n"},
               "linux-aarch64":{"url":"https://example.org/vorn-arm","signature":"s"}}})";
}

TEST(Release, ReadsTheRunningPlatformsPackage) {
  // Asks for the platform listed second, which taking the first entry would not satisfy.
  auto release = parse_release(FULL, "linux-aarch64");
  ASSERT_TRUE(release) << release.error();
  EXPECT_EQ(release->version, "1.0.6");
  EXPECT_EQ(release->notes, "Faster.");
  EXPECT_EQ(release->pub_date, "2026-12-01T09:00:00Z");
  EXPECT_EQ(release->url, "https://example.org/vorn-arm");
  EXPECT_EQ(release->signature, "s");
}

TEST(Release, NotesAbsentNullOrEmptyAreNone) {
  for (const char* notes : {"", R"("notes":null,)", R"("notes":"",)"}) {
    // Each fragment brings its own trailing comma, so it fits right after the opening brace, and
    // the empty fragment leaves the field out altogether.
    std::string json = std::string("{") + notes +
                       R"("version":"2.0.0","platforms":{"linux-x86_64":{"url":"https://h/p","signature":"s"}}})";
    auto release = parse_release(json, "linux-x86_64");
    ASSERT_TRUE(release) << json << ": " << release.error();
    // An empty text counts as no notes, so callers have a single case to test for.
    EXPECT_FALSE(release->notes) << json;
  }
}

TEST(Release, RefusesBadDescriptionsWithClearTexts) {
  // The cases also fix the order of the checks. An empty platforms object together with a bad
  // version reports the version, and together with numeric notes it reports the notes, so both are
  // looked at before the package. The missing signature and the plain http address are reported
  // only once an entry for the platform was found.
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {"{not json", "The update server's answer is not valid JSON."},
      {"[1,2]", "The update server's answer is not a release description."},
      {R"({"platforms":{}})", "The release description has no valid \"version\"."},
      {R"({"version":"1.0","platforms":{}})", "The release description has no valid \"version\"."},
      {R"({"version":7,"platforms":{}})", "The release description has no valid \"version\"."},
      {R"({"version":"1.0.6","notes":5,"platforms":{}})", "The release description's \"notes\" are not text."},
      {R"({"version":"1.0.6"})", "The release description offers no package for linux-x86_64."},
      {R"({"version":"1.0.6","platforms":{"linux-aarch64":{"url":"https://h/p","signature":"s"}}})",
       "The release description offers no package for linux-x86_64."},
      {R"({"version":"1.0.6","platforms":{"linux-x86_64":{"url":"https://h/p"}}})",
       "The release description's package for linux-x86_64 needs a \"url\" and a \"signature\"."},
      {R"({"version":"1.0.6","platforms":{"linux-x86_64":{"url":"http://h/p","signature":"s"}}})",
       "The update package's address does not use https."},
  };
  // Every case asks for linux-x86_64, so a description that has only linux-aarch64 counts as
  // offering nothing.
  for (const auto& c : cases) {
    auto release = parse_release(c.json, "linux-x86_64");
    ASSERT_FALSE(release) << c.json;
    EXPECT_EQ(release.error(), c.error) << c.json;
  }
}

TEST(Release, ExpandsTheEndpointTemplate) {
  EXPECT_EQ(expand_endpoint("https://u.example/update/{{target}}/{{arch}}/{{current_version}}", "linux", "x86_64",
                            "1.0.5"),
            "https://u.example/update/linux/x86_64/1.0.5");
  // A placeholder that occurs twice is replaced both times, and a template may leave out the
  // others.
  EXPECT_EQ(expand_endpoint("https://h/{{arch}}-{{arch}}", "linux", "a", "1"), "https://h/a-a");
  EXPECT_FALSE(machine_arch().empty());
  // The scheme is compared without regard to case.
  EXPECT_TRUE(is_https("HTTPS://h/x"));
  EXPECT_FALSE(is_https("http://h/x"));
  // The scheme alone is not enough; something has to follow it.
  EXPECT_FALSE(is_https("https://"));
}
