// TeX math: the delimiter rewrite, process_inline_math and the paragraph and text rules.
#include <gtest/gtest.h>

#include "helpers.h"
#include "markdown/parser.h"

using namespace vorn_lib::markdown;
using vorn_test::sketch_md;

namespace {

struct RewriteCase {
  const char* in;
  const char* out;
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.in)); }

class Rewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(Rewrite, Text) { EXPECT_EQ(parser::rewrite_tex_delimiters(GetParam().in), GetParam().out) << GetParam().in; }

const RewriteCase REWRITE_CASES[] = {
    {"\\[a+b\\]", "$$a+b$$"},
    {"\\[a\nb\\]", "$$a\nb$$"},                      // brackets may span lines
    {"\\(x\\)", "$x$"},
    {"\\(x\ny\\)", "\\(x\ny\\)"},                     // parentheses must not
    {"\\(a\n\\(b\\)", "\\(a\n$b$"},                   // the second opener matches on its line
    {"\\[a\\] and \\[b\\]", "$$a$$ and $$b$$"},       // shortest match, left to right
    {"\\[\\]", "$$$$"},
    {"\\(\\)", "$$"},
    {"\\[ \\( x \\) \\]", "$$ $ x $ $$"},             // brackets first, then parentheses inside
    {"\\[no close", "\\[no close"},
    {"\\\\[x\\]", "\\$$x$$"},                         // the pattern ignores escaping
    {"$1 \\(a$b\\)", "$1 $a$b$"},                     // replacement is literal
    {"plain", "plain"},
    {"", ""},
};

INSTANTIATE_TEST_SUITE_P(Math, Rewrite, ::testing::ValuesIn(REWRITE_CASES));

struct InlineCase {
  const char* text;
  const char* nodes;  // sketch, or "none"
};

void PrintTo(const InlineCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.text)); }

class InlineMath : public ::testing::TestWithParam<InlineCase> {};

TEST_P(InlineMath, Splits) {
  ast::Arena arena;
  auto r = parser::process_inline_math(GetParam().text, arena);
  std::string got = "none";
  if (r) got = vorn_test::sketch(ast::NodeList(r->data(), static_cast<std::uint32_t>(r->size())));
  EXPECT_EQ(got, GetParam().nodes) << GetParam().text;
}

const InlineCase INLINE_CASES[] = {
    {"no math here", "none"},
    {"Let $x$ be", R"("Let " $x$ " be")"},
    {"$a $b$", "$a $b$"},
    {"$x$5", "none"},
    {"$x$$", "none"},
    {"Cost: $5 and $10", "none"},
    {"$ x$", "none"},                     // a dollar before a space never opens
    {"$x $", "none"},                     // a closer after a space never closes
    {"$x$", "$x$"},
    {"$$x$$", "$$x$$"},
    {"Text $$x$$ more", R"("Text " $$x$$ " more")"},
    {"$$ x $$", "$$x$$"},                 // display content is trimmed
    {"$ $", "none"},
    {"$$$$", "none"},                     // empty display: no node, only an empty consumed span
    {"a$$$$b", R"("a" "b")"},
    {"$$x", "none"},
    {"\\(x\\)", "$x$"},
    {"\\( x \\)", "$ x $"},               // inline content is not trimmed
    {"\\(\\)", "none"},
    {"a \\( b and $x$", R"("a \( b and " $x$)"},
    {"\\(a$ $b\\)", "$a$ $b$"},           // the earlier opener wins
    {"$a\\(b$", "$a\\(b$"},
    {"€$x$é", R"("€" $x$ "é")"},          // positions are characters, not bytes
    {"$x$\t$y$", R"($x$ "	" $y$)"},
    {"$5$x$", R"("$5" $x$)"},             // "$5" never opens; the next dollar does
    {"$a$$b$", "none"},                   // first closer is followed by a dollar: that opener fails
};

INSTANTIATE_TEST_SUITE_P(Math, InlineMath, ::testing::ValuesIn(INLINE_CASES));

struct DocCase {
  const char* markdown;
  const char* tree;
};

void PrintTo(const DocCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.markdown)); }

class MathInDocument : public ::testing::TestWithParam<DocCase> {};

TEST_P(MathInDocument, Tree) { EXPECT_EQ(sketch_md(GetParam().markdown), GetParam().tree) << GetParam().markdown; }

const DocCase DOC_CASES[] = {
    {"\\[a+b\\]", "$$a+b$$"},
    {"\\(x\\)", R"(P[$x$])"},
    {"\\(5\\)", R"(P["$5$"])"},
    {"$$\nx^2\n$$", "$$x^2$$"},
    {"$$ $$", "$$$$"},
    {"$$$$", R"(P["$$$$"])"},
    {"$$a$$ and $$b$$", "$$a$$ and $$b$$"},
    {"Cost: $5 and $10", R"(P["Cost: $5 and $10"])"},
    {"Let $x$ be", R"(P["Let " $x$ " be"])"},
    {"**Note:** $x$", R"(P["**Note:** " $x$])"},
    {"a \\\\( b and $x$", R"(P["a \( b and " $x$])"},
    {"`$x$` here", R"(P["`" $x$ "` here"])"},
    {"$a\\_b$", R"(P[$a_b$])"},
    {"$it's$", R"(P[$it’s$])"},
    {"\\$x\\$", R"(P[$x$])"},
    {"[*$x$*](u) ~~y~~ ^z^ $w$", R"(P["[*" $x$ "*](u) ~~y~~ ^z^ " $w$])"},
    {"a \\(x\ny\\)", R"x(P["a (x" Sb "y)"])x"},
    {"# Sum $s$ here", R"(H1#[P["Sum " $s$ " here"]])"},
    {"# $s$", "H1#[$s$]"},
    {"| $a$ | b $c$ |\n|---|---|", R"(Table(None,None)[Row[Cell[$a$] Cell[P["b " $c$]]]])"},
    {"> $$\n> E\n> $$", "Q[$$E$$]"},
    {"    $x$", R"(P[$x$])"},
    {"```\n$x$\n```", "Code(null):$x$\n"},
    {"![$x$](u) $y$", R"(P[$x$ " " $y$])"},  // the image adds its description to the raw text
};

INSTANTIATE_TEST_SUITE_P(Math, MathInDocument, ::testing::ValuesIn(DOC_CASES));

// Long runs of unmatched delimiters must stay linear (a quadratic scan would take minutes here).
TEST(Math, UnmatchedDelimitersStayLinear) {
  std::string dollars;
  for (int i = 0; i < 200000; ++i) dollars += "$a ";
  ast::Arena arena;
  EXPECT_FALSE(parser::process_inline_math(dollars, arena).has_value());
  std::string parens;
  for (int i = 0; i < 200000; ++i) parens += "\\(";
  EXPECT_EQ(parser::rewrite_tex_delimiters(parens), parens);
  std::string closers = "$a";
  for (int i = 0; i < 200000; ++i) closers += " $ $5";  // closer candidates that never close
  EXPECT_FALSE(parser::process_inline_math(closers, arena).has_value());
}

}  // namespace
