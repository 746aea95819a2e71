/*
 * Pins the product name, version and identifier the build reports.
 */
#include "version.h"

#include <gtest/gtest.h>

TEST(Version, IdentityComesFromConfig) {
  EXPECT_EQ(vorn_lib::product_name(), "Vorn");
  EXPECT_EQ(vorn_lib::version(), "1.0.5");
  EXPECT_EQ(vorn_lib::identifier(), "com.vorn.reader");
}
