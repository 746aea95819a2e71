// Semantic-version reading and order, which decide whether an offered release is newer.
#include <gtest/gtest.h>

#include "shell/services/updater/semver.h"

using namespace vorn_lib::shell::updater;

TEST(SemVer, ReadsOnlySemanticVersions) {
  for (const char* good : {"1.0.5", "0.0.0", "10.20.30", "1.0.0-rc.1", "1.0.0-alpha-b.7", "1.0.0+build.5",
                           "1.0.0-beta+exp.sha.5114f85"})
    EXPECT_TRUE(parse_semver(good)) << good;
  // Beside missing or extra parts, this covers leading zeros (also in a numeric pre-release part,
  // as in 1.0.0-01), empty identifiers, spaces at either end, and a 20-digit major number that
  // does not fit in 64 bits.
  for (const char* bad : {"", "1", "1.0", "1.0.5.1", "v1.0.5", "01.0.0", "1.00.0", "1.0.0-", "1.0.0-01",
                          "1.0.0-a..b", "1.0.0+", "1.0.0 ", " 1.0.0", "1.0.x", "-1.0.0", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_semver(bad)) << bad;
}

TEST(SemVer, OrdersByPrecedence) {
  // Each is older than the next.
  const char* ascending[] = {"0.9.9",        "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                             "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",            "1.0.5",
                             "1.0.10",       "1.2.0",        "2.0.0"};
  // Compares the 12 neighbouring pairs of the 13 versions. Numeric parts count as numbers, so
  // beta.2 comes before beta.11 and 1.0.5 before 1.0.10, which plain text order would reverse.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = parse_semver(ascending[i]);
    auto b = parse_semver(ascending[i + 1]);
    ASSERT_TRUE(a && b);
    EXPECT_LT(compare_semver(*a, *b), 0) << ascending[i] << " < " << ascending[i + 1];
    // The swapped call must give the opposite sign, which a comparison that always answers "less"
    // would fail.
    EXPECT_GT(compare_semver(*b, *a), 0) << ascending[i + 1] << " > " << ascending[i];
  }
  EXPECT_EQ(compare_semver(*parse_semver("1.0.5+a"), *parse_semver("1.0.5+b")), 0);  // build metadata ignored
  EXPECT_EQ(compare_semver(*parse_semver("1.0.5"), *parse_semver("1.0.5")), 0);
}
