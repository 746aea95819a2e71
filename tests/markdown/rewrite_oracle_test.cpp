// The TeX delimiter rewrite is a linear scanner; it must give exactly what the two regular
// expressions give. Checked against RE2 on many random texts over the characters that matter.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <random>

#include "markdown/parser.h"

namespace {

std::string by_regex(std::string text) {
  static const RE2 brackets("(?s)\\\\\\[(.*?)\\\\\\]");
  static const RE2 parens("\\\\\\((.*?)\\\\\\)");
  RE2::GlobalReplace(&text, brackets, "$$\\1$$");
  RE2::GlobalReplace(&text, parens, "$\\1$");
  return text;
}

TEST(RewriteOracle, MatchesTheRegularExpressions) {
  const char alphabet[] = {'\\', '\\', '[', ']', '(', ')', '\n', 'a', '$', ' '};
  std::mt19937 rng(12345);
  for (int round = 0; round < 100000; ++round) {
    std::size_t len = rng() % 40;
    std::string text;
    for (std::size_t i = 0; i < len; ++i) text += alphabet[rng() % sizeof alphabet];
    ASSERT_EQ(vorn_lib::markdown::parser::rewrite_tex_delimiters(text), by_regex(text)) << "text: " << text;
  }
}

}  // namespace
