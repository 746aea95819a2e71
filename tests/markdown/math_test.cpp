// TeX math: where it is recognised, what its value holds, and what is never math.
#include <gtest/gtest.h>

#include "helpers.h"
#include "markdown/parser.h"

using namespace vorn_lib::markdown;

namespace {

// The fields point at string literals, so rows are cheap to copy and stay valid for the whole run.
struct Case {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  const char* markdown;
  const char* json;  // the nodes of "content", comma-separated
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the same
// namespace as Case. Without it a failing row would be printed as the raw bytes of its pointers.
// Going through std::string gives quoted text with line breaks escaped.
void PrintTo(const Case& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.markdown)); }

// The fixture holds no state and only carries the parameter. Its tests run under
// Math/Math.GivesNodes with the row's name at the end, while the plain tests further down run
// under Math, so the filter Math.* selects only the plain ones.
class Math : public ::testing::TestWithParam<Case> {};

// Compares the bytes of the whole content array, so a split text node or an extra paragraph fails
// a row as surely as wrong math. The source is streamed as well, so a failure shows it with real
// line breaks.
TEST_P(Math, GivesNodes) { EXPECT_EQ(vorn_test::content_json(GetParam().markdown), GetParam().json) << GetParam().markdown; }

// The raw strings use the delimiter x because values such as \\(a\\) put a parenthesis right
// before a quote, which would end a plain raw string. In $a $b$ the second dollar follows a space
// and cannot close, so the value is a $b. In $x$5 the would-be closer stands before a digit, so
// all of it stays text. A display span alone in its paragraph takes the paragraph's place; with
// text beside it, it stays a child. Code, HTML and link destinations are left as written, and a
// span cannot run out of a link's text.
const Case CASES[] = {
    {"CodeSpansHoldNoMath", R"x(Use `$HOME` and `$PATH` in the shell.)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"Use "}},{"type":"InlineCode","data":{"value":"$HOME"}},{"type":"Text","data":{"value":" and "}},{"type":"InlineCode","data":{"value":"$PATH"}},{"type":"Text","data":{"value":" in the shell."}}]}})x"},
    {"OtherInlinesStayBesideMath", R"x(A **bold** word, a [link](https://example.com) and $x$.)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"A "}},{"type":"Strong","data":{"children":[{"type":"Text","data":{"value":"bold"}}]}},{"type":"Text","data":{"value":" word, a "}},{"type":"Link","data":{"url":"https://example.com","title":null,"children":[{"type":"Text","data":{"value":"link"}}]}},{"type":"Text","data":{"value":" and "}},{"type":"Math","data":{"display_mode":false,"value":"x"}},{"type":"Text","data":{"value":"."}}]}})x"},
    {"MatrixKeepsItsRowBreak", R"x($$\begin{matrix}a & b \\ c & d\end{matrix}$$)x",
     R"x({"type":"Math","data":{"display_mode":true,"value":"\\begin{matrix}a & b \\\\ c & d\\end{matrix}"}})x"},
    {"EscapesStayAsWritten", R"x($\{x\}$ and $\_a\#$)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Math","data":{"display_mode":false,"value":"\\{x\\}"}},{"type":"Text","data":{"value":" and "}},{"type":"Math","data":{"display_mode":false,"value":"\\_a\\#"}}]}})x"},
    {"ThinSpaceStays", R"x($$\int_0^1 x^2\,dx$$)x",
     R"x({"type":"Math","data":{"display_mode":true,"value":"\\int_0^1 x^2\\,dx"}})x"},
    {"FencedCodeIsNotRewritten", R"x(```
\[ x \]
\(a\)
$x$
```)x",
     R"x({"type":"CodeBlock","data":{"language":null,"code":"\\[ x \\]\n\\(a\\)\n$x$\n"}})x"},
    {"IndentedCodeIsNotRewritten", R"x(para

    \(a\) $x$
)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"para"}}]}},{"type":"CodeBlock","data":{"language":null,"code":"\\(a\\) $x$\n"}})x"},
    {"CodeSpansAreNotRewritten", R"x(`\(a\)` and `\[b\]`)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"InlineCode","data":{"value":"\\(a\\)"}},{"type":"Text","data":{"value":" and "}},{"type":"InlineCode","data":{"value":"\\[b\\]"}}]}})x"},
    {"InlineHtmlIsNotRewritten", R"x(<span title="\(a\) $x$">\[y\]</span>)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Html","data":{"value":"<span title=\"\\(a\\) $x$\">"}},{"type":"Math","data":{"display_mode":true,"value":"y"}},{"type":"Html","data":{"value":"</span>"}}]}})x"},
    {"HtmlBlockIsNotRewritten", R"x(<div>\(a\) $x$</div>)x",
     R"x({"type":"Html","data":{"value":"<div>\\(a\\) $x$</div>\n"}})x"},
    {"LinkDestinationsAndAutolinks", R"x([a](http://x.org/\(y\)$z$ "t\(") <http://x.org/\(y\)$z$>)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Link","data":{"url":"http://x.org/(y)$z$","title":"t(","children":[{"type":"Text","data":{"value":"a"}}]}},{"type":"Text","data":{"value":" "}},{"type":"Link","data":{"url":"http://x.org/\\(y\\)$z$","title":null,"children":[{"type":"Text","data":{"value":"http://x.org/\\(y\\)$z$"}}]}}]}})x"},
    {"EscapedDollarsAreText", R"x(\$x\$)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"$x$"}}]}})x"},
    {"EscapedPrices", R"x(\$5 and \$10)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"$5 and $10"}}]}})x"},
    {"EscapedDollarDoesNotClose", R"x($a\$b$)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Math","data":{"display_mode":false,"value":"a\\$b"}}]}})x"},
    {"ParenthesisDelimiters", R"x(\(x\) and \( y \))x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Math","data":{"display_mode":false,"value":"x"}},{"type":"Text","data":{"value":" and "}},{"type":"Math","data":{"display_mode":false,"value":" y "}}]}})x"},
    {"ParenthesisDigit", R"x(\(5\))x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Math","data":{"display_mode":false,"value":"5"}}]}})x"},
    {"EmptyParenthesesAreText", R"x(\(\))x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"()"}}]}})x"},
    {"BracketDelimiters", R"x(\[a+b\])x",
     R"x({"type":"Math","data":{"display_mode":true,"value":"a+b"}})x"},
    {"BracketsSpanLines", R"x(\[a
b\])x",
     R"x({"type":"Math","data":{"display_mode":true,"value":"a\nb"}})x"},
    {"ParenthesesDoNotSpanLines", R"x(a \(x
y\))x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"a (x"}},{"type":"SoftBreak"},{"type":"Text","data":{"value":"y)"}}]}})x"},
    {"EscapedBackslashIsNoDelimiter", R"x(a \\( b and $x$)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"a \\( b and "}},{"type":"Math","data":{"display_mode":false,"value":"x"}}]}})x"},
    {"EscapedBackslashBeforeBracket", R"x(\\[x\])x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"\\[x]"}}]}})x"},
    {"UnmatchedBracketIsText", R"x(\[no close)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"[no close"}}]}})x"},
    {"DisplayOverLines", R"x($$
x^2
$$)x",
     R"x({"type":"Math","data":{"display_mode":true,"value":"x^2"}})x"},
    {"EmptyDisplay", R"x($$ $$)x",
     R"x({"type":"Math","data":{"display_mode":true,"value":""}})x"},
    {"FourDollarsAreText", R"x($$$$)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"$$$$"}}]}})x"},
    {"TwoDisplaySpansInOneParagraph", R"x($$a$$ and $$b$$)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Math","data":{"display_mode":true,"value":"a"}},{"type":"Text","data":{"value":" and "}},{"type":"Math","data":{"display_mode":true,"value":"b"}}]}})x"},
    {"DollarBeforeDigitNeverOpens", R"x(Cost: $5 and $10)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"Cost: $5 and $10"}}]}})x"},
    {"InlineInParagraph", R"x(Let $x$ be)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"Let "}},{"type":"Math","data":{"display_mode":false,"value":"x"}},{"type":"Text","data":{"value":" be"}}]}})x"},
    {"CloserAfterSpaceDoesNotClose", R"x($a $b$)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Math","data":{"display_mode":false,"value":"a $b"}}]}})x"},
    {"CloserBeforeDigitDoesNotClose", R"x($x$5)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"$x$5"}}]}})x"},
    {"CloserBeforeDollarFailsTheOpener", R"x($x$$)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"$x$$"}}]}})x"},
    {"DisplayInText", R"x(Text $$x$$ more)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"Text "}},{"type":"Math","data":{"display_mode":true,"value":"x"}},{"type":"Text","data":{"value":" more"}}]}})x"},
    {"StrongBesideMath", R"x(**Note:** $x$)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Strong","data":{"children":[{"type":"Text","data":{"value":"Note:"}}]}},{"type":"Text","data":{"value":" "}},{"type":"Math","data":{"display_mode":false,"value":"x"}}]}})x"},
    {"MathTakesEmphasisMarkers", R"x(*a $x* y$*)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Emphasis","data":{"children":[{"type":"Text","data":{"value":"a "}},{"type":"Math","data":{"display_mode":false,"value":"x* y"}}]}}]}})x"},
    {"NoSmartPunctuationInMath", R"x($it's$ "q")x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Math","data":{"display_mode":false,"value":"it's"}},{"type":"Text","data":{"value":" “q”"}}]}})x"},
    {"HeadingHoldsMathInline", R"x(# Sum $s$ here)x",
     R"x({"type":"Heading","data":{"level":1,"id":"sum-here","children":[{"type":"Text","data":{"value":"Sum "}},{"type":"Math","data":{"display_mode":false,"value":"s"}},{"type":"Text","data":{"value":" here"}}]}})x"},
    {"HeadingOfMathOnly", R"x(# $s$)x",
     R"x({"type":"Heading","data":{"level":1,"id":"","children":[{"type":"Math","data":{"display_mode":false,"value":"s"}}]}})x"},
    {"TableCellsHoldMathInline", R"x(| $a$ | b $c$ |
|---|---|)x",
     R"x({"type":"Table","data":{"alignments":["None","None"],"children":[{"type":"TableRow","data":{"children":[{"type":"TableCell","data":{"children":[{"type":"Math","data":{"display_mode":false,"value":"a"}}]}},{"type":"TableCell","data":{"children":[{"type":"Text","data":{"value":"b "}},{"type":"Math","data":{"display_mode":false,"value":"c"}}]}}]}}]}})x"},
    {"DisplayInBlockQuote", R"x(> $$
> E
> $$)x",
     R"x({"type":"BlockQuote","data":{"children":[{"type":"Math","data":{"display_mode":true,"value":"E"}}]}})x"},
    {"MathNeverCrossesParagraphs", R"x(a $x

b$ c)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"a $x"}}]}},{"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"b$ c"}}]}})x"},
    {"MathStaysInsideLinkText", R"x([$x](a) and [$y](b))x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Link","data":{"url":"a","title":null,"children":[{"type":"Text","data":{"value":"$x"}}]}},{"type":"Text","data":{"value":" and "}},{"type":"Link","data":{"url":"b","title":null,"children":[{"type":"Text","data":{"value":"$y"}}]}}]}})x"},
    {"BracketsInsideMathInLinkText", R"x([see $[0,1]$](u))x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Link","data":{"url":"u","title":null,"children":[{"type":"Text","data":{"value":"see "}},{"type":"Math","data":{"display_mode":false,"value":"[0,1]"}}]}}]}})x"},
    {"MathInStrikethroughAndSuperscript", R"x(~~$a$~~ ^$b$^)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Strikethrough","data":{"children":[{"type":"Math","data":{"display_mode":false,"value":"a"}}]}},{"type":"Text","data":{"value":" "}},{"type":"Superscript","data":{"children":[{"type":"Math","data":{"display_mode":false,"value":"b"}}]}}]}})x"},
    {"PositionsAreCharacters", R"x(€$x$é)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"€"}},{"type":"Math","data":{"display_mode":false,"value":"x"}},{"type":"Text","data":{"value":"é"}}]}})x"},
    {"ImageDescription", R"x(![$x$](u) $y$)x",
     R"x({"type":"Paragraph","data":{"children":[{"type":"Image","data":{"url":"u","alt":"$x$","title":null}},{"type":"Text","data":{"value":" "}},{"type":"Math","data":{"display_mode":false,"value":"y"}}]}})x"},
};

// A new row in the table needs no other change. The generator returns the row's name; without it
// the tests would be numbered, and the numbers would shift whenever a row is inserted.
INSTANTIATE_TEST_SUITE_P(Math, Math, ::testing::ValuesIn(CASES), [](const auto& info) { return std::string(info.param.name); });

// The value is the source between the delimiters: every character that inline syntax would eat or
// change elsewhere reaches the page as typed.
TEST(Math, ValueIsTheSourceAsWritten) {
  const char* tex = R"(\\ \, \{ \} \_ \# \& &amp; -- ... 'a' "b" *c* _d_ ~e~ ^f^ [g](h) `i` <j>)";
  // The first element spells out std::tuple because a list of bare braces has no type to deduce;
  // the other two convert to it. The flag says whether the pair makes display math.
  for (auto [open, close, display] : {std::tuple{"$", "$", false}, {"$$", "$$", true}, {"\\[", "\\]", true}}) {
    // The x and y put a letter against each delimiter; a single dollar that follows a space would
    // not close.
    auto doc = vorn_test::parse_ok(std::string(open) + "x " + tex + " y" + close);
    // An assertion that stops the test, because the next lines index into content.
    ASSERT_EQ(doc.content.size(), 1u) << open;
    // Display math that fills its paragraph stands at the top level, while inline math is a child
    // of a Paragraph. The reference points into doc, which lives until the end of this pass of the
    // loop.
    const ast::AstNode& m = display ? doc.content[0] : doc.content[0].children()[0];
    ASSERT_EQ(m.kind(), ast::NodeKind::Math) << open;
    EXPECT_EQ(m.value(), std::string("x ") + tex + " y") << open;
  }
  // Bracket delimiters inside a dollar span open nothing: everything up to the closing dollar
  // belongs to the span. The sketch writes inline math between dollars, so the expected text
  // repeats the input inside P[...].
  EXPECT_EQ(vorn_test::sketch_md(R"($\(a\) \[b\]$)"), R"(P[$\(a\) \[b\]$])");
}

// Long runs of unmatched delimiters must stay linear (a quadratic scan would take minutes here).
TEST(Math, UnmatchedDelimitersStayLinear) {
  // In a run of $a and a space, each later dollar follows a space and so cannot close, which
  // leaves opener after opener without an end. The fourth and fifth pieces add double dollars and
  // link brackets, and the last repeats a dollar before a space and one before a digit.
  const std::string shapes[] = {"$a ", "\\(", "\\[", "$$a ", "[$a ", " $ $5"};
  for (const auto& piece : shapes) {
    std::string text = "$a";
    // 200000 copies of a three-byte piece make 600002 bytes with the prefix. A scan from each
    // opener to the end would visit about 200000 * 200000 / 2, or 20 billion, pieces.
    for (int i = 0; i < 200000; ++i) text += piece;
    // No time is measured: the check is that the call returns soon, and a quadratic scan shows as
    // a test that seems to hang.
    auto doc = vorn_test::parse_ok(text);
    // The text has no line break, so it stays one top-level node however its spans are read.
    EXPECT_EQ(doc.content.size(), 1u) << piece;
  }
}

}  // namespace
