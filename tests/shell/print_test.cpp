// The name a printout gets from the document's title: the print job and the suggested PDF file.
#include <gtest/gtest.h>

#include "shell/print.h"

using vorn_lib::shell::printout_name;

TEST(PrintoutName, FromTitle) {
  const struct {
    const char* title;
    std::optional<std::string> name;
  } cases[] = {
      {"guide", "guide"},
      {"Release notes 2.0", "Release notes 2.0"},
      {"  padded  ", "padded"},
      {"café", "café"},
      {"a/b", "a_b"},             // never a folder separator in a file name
      {"tab\there\n", "tabhere"},  // control characters dropped
      {"", std::nullopt},          // no title: the printing system's default
      {"   ", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(printout_name(c.title), c.name) << c.title;
}
