// Markdown text to document tree: the conversion of every parser node, ids, table of contents,
// footnotes, superscript and the parser settings.
#include <gtest/gtest.h>

#include <thread>

#include "helpers.h"
#include "markdown/parser.h"

using namespace vorn_lib::markdown;
using vorn_test::parse_ok;
using vorn_test::sketch_md;

namespace {

struct Case {
  const char* name;
  const char* markdown;
  // Compact form written by sketch_md, with top-level nodes separated by one space. H1#intro is a
  // heading with its id, Sb and Hb are soft and hard breaks, Item(null) is a list item without a
  // task mark, and the second value of List is its start.
  const char* tree;
};

void PrintTo(const Case& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.markdown)); }

class Conversion : public ::testing::TestWithParam<Case> {};

TEST_P(Conversion, GivesTree) { EXPECT_EQ(sketch_md(GetParam().markdown), GetParam().tree) << GetParam().markdown; }

// Foo over bar gives the id foobar, since the soft break adds nothing to the heading text. The alt
// of ![a *b* c] loses the emphasised b and keeps both spaces. An ordered list from 0 has a null
// start, while a bullet list has 1. The first word of a fence's info string is the language, and
// only an exact mermaid makes a Mermaid node. Footnote definitions move to the end in order of
// first reference, so [^2] before [^1] puts Def(2) first, and the unreferenced [^3] disappears.
const Case CONVERSION_CASES[] = {
    {"Empty", "", ""},
    {"OnlyWhiteSpace", " \n\t \n", ""},
    {"LeadingIndentIsNotCode", "    code", R"(P["code"])"},
    {"HeadingWithId", "# Hello World", R"(H1#hello-world["Hello World"])"},
    {"SetextHeadingOverTwoLines", "Foo\nbar\n===", R"(H1#foobar["Foo" Sb "bar"])"},
    {"RepeatedHeadingGetsSuffix", "## Intro\n\n## Intro", R"(H2#intro["Intro"] H2#intro-1["Intro"])"},
    {"MermaidFence", "```mermaid\ngraph TD\n```", "Mermaid:graph TD\n"},
    {"MermaidIsCaseSensitive", "```Mermaid\nx\n```", "Code(Mermaid):x\n"},
    {"InfoStringFirstWord", "```diff title=x\n+a\n```", "Code(diff):+a\n"},
    {"MermaidMustBeWholeWord", "```mermaid-js\nx\n```", "Code(mermaid-js):x\n"},
    {"FenceWithoutInfo", "```\nx\n```", "Code(null):x\n"},
    {"IndentedCodeBlock", "para\n\n    code\n", R"(P["para"] Code(null):code
)"},
    {"TaskItems", "- [x] a\n- [ ] b\n- c\n- [X] d",
     R"(List(bullet,1)[Item(true)[P["a"]] Item(false)[P["b"]] Item(null)[P["c"]] Item(true)[P["d"]]])"},
    {"RelaxedTaskMarkIsText", "- [-] a", R"(List(bullet,1)[Item(null)[P["[-] a"]]])"},
    {"OrderedFromZero", "0. a", R"(List(ordered,null)[Item(null)[P["a"]]])"},
    {"OrderedFromThree", "3. a", R"(List(ordered,3)[Item(null)[P["a"]]])"},
    {"ImageAlt", "![a *b* c](p.png)", R"(P[Img(p.png,a  c,null)])"},
    {"ImageTitle", "![x](p.png \"T\")", R"(P[Img(p.png,x,T)])"},
    {"LinkWithoutTitle", "[a](u)", R"(P[Link(u,null)["a"]])"},
    {"LinkTitle", "[a](u 't')", R"(P[Link(u,t)["a"]])"},
    {"InlineHtml", "Hello<br>world", R"(P["Hello" Html:<br> "world"])"},
    {"HtmlBlock", "<div>\nx\n</div>", "Html:<div>\nx\n</div>\n"},
    {"TagFilterOff", "<script>x</script>", "Html:<script>x</script>\n"},
    {"TableAlignments", "| a | b | c |\n|:--|:-:|---|\n| 1 | 2 | 3 |",
     R"(Table(Left,Center,None)[Row[Cell["a"] Cell["b"] Cell["c"]] Row[Cell["1"] Cell["2"] Cell["3"]]])"},
    {"RightAlignment", "| a |\n|--:|", R"(Table(Right)[Row[Cell["a"]]])"},
    {"Strikethrough", "~~a~~ ~b~", R"(P[Del["a"] " " Del["b"]])"},
    {"Emphasis", "*a* _b_ **c** __d__", R"(P[Em["a"] " " Em["b"] " " St["c"] " " St["d"]])"},
    {"CodeSpan", "`a b`", R"(P[`a b`])"},
    {"CodeSpanHoldsNoMath", "`a $x$`", R"(P[`a $x$`])"},
    {"CodeSpanMathInHeadingStaysCode", "# `$x$`", "H1#x[`$x$`]"},
    {"HardAndSoftBreaks", "a  \nb\nc\\\nd", R"(P["a" Hb "b" Sb "c" Hb "d"])"},
    {"ThematicBreak", "***", "Hr"},
    {"BlockQuote", "> a\n> > b", R"(Q[P["a"] Q[P["b"]]])"},
    {"SmartPunctuation", "\"a\" 'b' c--d e---f g...", R"(P["“a” ‘b’ c–d e—f g…"])"},
    {"TextJoinedAroundEscapesAndEntities", "a\\*b &amp; c&#33;", R"(P["a*b & c!"])"},
    {"AutolinkWww", "see www.example.com now", R"(P["see " Link(http://www.example.com,null)["www.example.com"] " now"])"},
    {"AutolinkUrl", "https://x.org/a", R"(P[Link(https://x.org/a,null)["https://x.org/a"]])"},
    {"AutolinkEmail", "mail a@b.co", R"(P["mail " Link(mailto:a@b.co,null)["a@b.co"]])"},
    {"AngleAutolink", "<https://x.org>", R"(P[Link(https://x.org,null)["https://x.org"]])"},
    {"NoWikiLinks", "[[page]]", R"(P["[[page]]"])"},
    {"NoDescriptionLists", "term\n: details", R"(P["term" Sb ": details"])"},
    {"NoAlerts", "> [!NOTE]\n> x", R"(Q[P["[!NOTE]" Sb "x"]])"},
    {"NoUnderlineOrSubscript", "__u__ ~s~ ||sp||", R"(P[St["u"] " " Del["s"] " ||sp||"])"},
    {"UnresolvedReferenceLink", "[a][nowhere]", R"(P["[a][nowhere]"])"},
    {"ReferenceLink", "[a][r]\n\n[r]: /u \"T\"", R"(P[Link(/u,T)["a"]])"},
    // Superscript.
    {"Superscript", "x^2^", R"(P["x" Sup["2"]])"},
    {"SuperscriptFlankingAllowsSpacesInside", "a^b c^", R"(P["a" Sup["b c"]])"},
    {"SuperscriptNeedsFlanking", "a ^ b ^ c", R"(P["a ^ b ^ c"])"},
    {"UnclosedCaret", "2^10", R"(P["2^10"])"},
    {"SuperscriptNextToSmartQuotes", "\"q\"^x^ ^\"z\"^ it's^2^", R"(P["“q”" Sup["x"] " " Sup["“z”"] " it’s" Sup["2"]])"},
    {"SuperscriptInTableCell", "| a |\n|---|\n| x^2^ |", R"(Table(None)[Row[Cell["a"]] Row[Cell["x" Sup["2"]]]])"},
    {"SuperscriptNested", "a^b *c*^", R"(P["a" Sup["b " Em["c"]]])"},
    // Footnotes.
    {"Footnote", "a[^1]\n\n[^1]: note", R"(P["a" Ref:1] Def(1)[P["note"]])"},
    {"FootnoteWithoutDefinitionIsText", "a[^x]", R"(P["a[^x]"])"},
    {"FootnoteNextToSuperscript", "a[^1]^x^\n\n[^1]: d", R"(P["a" Ref:1 Sup["x"]] Def(1)[P["d"]])"},
    {"FootnoteLabelWithCaret", "a[^x^y]\n\n[^x^y]: d", R"(P["a" Ref:x^y] Def(x^y)[P["d"]])"},
    {"FootnoteCaseFoldCarriesDefinitionLabel", "a[^B] b[^b]\n\n[^b]: bee",
     R"(P["a" Ref:b " b" Ref:b] Def(b)[P["bee"]])"},
    {"FootnotesGatheredInOrderOfFirstReference", "a[^2] b[^1]\n\n[^1]: one\n[^2]: two\n[^3]: unused",
     R"(P["a" Ref:2 " b" Ref:1] Def(2)[P["two"]] Def(1)[P["one"]])"},
    // Bracket text that starts like a reference but is none stays whole.
    {"BracketOverTwoLinesIsText", "Match [^a-z\nA-Z] here", R"(P["Match [^a-z" Sb "A-Z] here"])"},
    {"BracketOverTwoLinesKeepsCharacters", "[^\n日本]", R"(P["[^" Sb "日本]"])"},
    {"BracketWithSpacesKeepsItsInlines", "[^a *b* c]", R"(P["[^a " Em["b"] " c]"])"},
    {"EscapedCaretIsNoReference", "[\\^x]\n\n[^x]: d", R"(P["[^x]"])"},
    {"EntityCaretIsNoReference", "[&#94;x\n日本] [&Hat;y] [&amp;]\n\n[^x]: d\n\n[&amp;]: /u", R"(P["[^x" Sb "日本] [^y] " Link(/u,null)["&"]])"},
    {"ReferenceInTableCell", "| a[^1] |\n|---|\n\n[^1]: n", R"(Table(None)[Row[Cell["a" Ref:1]]] Def(1)[P["n"]])"},
    {"FootnoteInsideDefinitionRefersToEarlierOne", "a[^1]\n\n[^1]: x[^2]\n[^2]: y[^1]",
     R"(P["a" Ref:1] Def(1)[P["x" Ref:2]] Def(2)[P["y" Ref:1]])"},
    // Heading text and ids.
    {"HeadingEmphasisInText", "# Über *uns*", R"(H1#über-uns["Über " Em["uns"]])"},
    {"HeadingWithInlineMathOnly", "# $x$", "H1#[$x$]"},
    {"HeadingWithMathInText", "# Area $A$ here", R"(H1#area-here["Area " $A$ " here"])"},
    // Any kind that needs no special handling is still one node per parser node.
    {"EmptyListItem", "-\n", "List(bullet,1)[Item(null)[]]"},
};

// Names read like Parser/Conversion.GivesTree/Footnote, so a filter can run one row alone. A
// repeated name, or one with a hyphen, makes GoogleTest stop at start-up.
INSTANTIATE_TEST_SUITE_P(Parser, Conversion, ::testing::ValuesIn(CONVERSION_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct SlugCase {
  const char* text;
  const char* slug;
};

void PrintTo(const SlugCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.text)); }

class Slug : public ::testing::TestWithParam<SlugCase> {};

// heading_slug is called without a document, so it gives the bare slug; the suffixes that make ids
// unique come in only when a whole document is parsed.
TEST_P(Slug, OfText) { EXPECT_EQ(parser::heading_slug(GetParam().text), GetParam().slug) << GetParam().text; }

const SlugCase SLUG_CASES[] = {
    {"Hello World", "hello-world"},
    {"Q&A: Tips!", "q-a-tips"},
    {"Über uns", "über-uns"},
    {"snake_case", "snake-case"},
    {"???", ""},
    {"", ""},
    {"  Leading and trailing  ", "leading-and-trailing"},
    {"ΟΔΟΣ", "οδος"},            // final sigma: the last Σ lowers to ς
    {"ΣΊΣΥΦΟΣ", "σίσυφος"},
    {"İstanbul", "i-stanbul"},  // root locale: İ lowers to i + U+0307, a mark that is not alphabetic
    {"日本語 テキスト", "日本語-テキスト"},
    {"Emoji 🎉 party", "emoji-party"},
    {"Version 2.0 — Ⅻ ½", "version-2-0-ⅻ-½"},
    {"a--b__c", "a-b-c"},
    {"ÀÉÎ", "àéî"},
};

// There is no name generator, since the texts are not valid test names. GoogleTest numbers the
// rows from 0, so snake_case is Parser/Slug.OfText/3, and inserting a row renumbers those after
// it.
INSTANTIATE_TEST_SUITE_P(Parser, Slug, ::testing::ValuesIn(SLUG_CASES));

TEST(Parser, TableOfContentsInDocumentOrderWithFootnotesLast) {
  // Headings are collected inside other blocks too: B sits in a quote, C in a list item and D in a
  // footnote. D stands before E in the source but after it in the table, because footnote
  // definitions move behind the other content.
  auto doc = parse_ok("# A\n\n> ## B\n\n- ### C\n\nx[^1]\n\n[^1]: #### D\n\n###### E\n");
  ASSERT_EQ(doc.toc.size(), 5u);
  const char* ids[] = {"a", "b", "c", "e", "d"};
  std::uint8_t levels[] = {1, 2, 3, 6, 4};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(doc.toc[i].id, ids[i]);
    EXPECT_EQ(doc.toc[i].level, levels[i]);
  }
}

// Repeated slugs get -1, -2, ... in document order, in the headings and the table of contents; a
// suffixed slug that a heading has as its own is suffixed further.
TEST(Parser, HeadingIdsAreUnique) {
  auto doc = parse_ok("# Bug fixes\n\n## Bug fixes\n\n### Bug fixes 1\n\n## Bug fixes\n\n# ???\n\n# !!!\n\n# Bug-fixes-1\n");
  std::vector<std::string> ids;
  for (const auto& e : doc.toc) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"bug-fixes", "bug-fixes-1", "bug-fixes-1-1", "bug-fixes-2", "", "-1",
                                           "bug-fixes-1-2"}));
  // Each block here is a top-level heading, so entry i of the table and node i of content are the
  // same heading.
  ASSERT_EQ(doc.content.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(doc.content[i].id(), ids[i]);
  EXPECT_EQ(doc.toc[1].text, "Bug fixes");
}

TEST(Parser, TocTextIsPlainTextOfHeading) {
  auto doc = parse_ok("# Q&A: *Tips* `code` [link](u) ~~x~~ ![img](i) <b>h</b>\n");
  ASSERT_EQ(doc.toc.size(), 1u);
  // The image adds nothing, not even its alt text, so the spaces on either side of it meet and
  // give two in a row. The HTML tags are dropped but the h between them stays. The slug turns the
  // double space into one hyphen.
  EXPECT_EQ(doc.toc[0].text, "Q&A: Tips code link x  h");
  EXPECT_EQ(doc.toc[0].id, "q-a-tips-code-link-x-h");
}

TEST(Parser, SameTextSameDocument) {
  const char* md = "# T\n\nSome *text* $x$ and [^1].\n\n[^1]: n\n";
  // No state may carry over between parses: if used heading ids were remembered, the second run
  // would give t-1 in place of t.
  EXPECT_EQ(vorn_test::body_json(md), vorn_test::body_json(md));
}

TEST(Parser, ParseErrorText) { EXPECT_EQ(parser::to_string(parser::ParseError{}), "Failed to parse markdown"); }

// The parser library edits process-wide tables while it runs: parses from several threads must
// give exactly what one thread gives.
TEST(Parser, ConcurrentParsesMatchSequentialOnes) {
  std::vector<std::string> docs;
  for (int i = 0; i < 8; ++i) {
    std::string d = "# Doc " + std::to_string(i) + "\n\n";
    for (int k = 0; k < 200; ++k) {
      // k % 3 spreads the references over the labels n0, n1 and n2, and [^n1] has to match the
      // definition written [^N1], so label folding runs too. The document number goes into the
      // superscript and the math, so text that leaked in from another thread's document would
      // show.
      d += "Para " + std::to_string(k) + " with x^" + std::to_string(i) + "^, ~~s~~, \"q\", www.e" + std::to_string(k) +
           ".com and a[^n" + std::to_string(k % 3) + "] $m_" + std::to_string(i) + "$.\n\n| a | b |\n|---|:-:|\n| " +
           std::to_string(k) + " | - [ ] |\n\n- [x] t\n\n";
    }
    d += "[^n0]: zero\n[^N1]: one\n[^n2]: two\n";
    docs.push_back(d);
  }
  // Filled on this thread before any other starts, which makes these the reference results.
  std::vector<std::string> expected;
  for (const auto& d : docs) expected.push_back(vorn_test::body_json(d));
  for (int round = 0; round < 3; ++round) {
    // Sized up front: each thread assigns only its own element and the vector never reallocates,
    // so no lock is needed.
    std::vector<std::string> got(docs.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < docs.size(); ++i) {
      // i is captured by value because the loop changes it while threads run. The references to
      // docs and got hold because the threads are joined before got goes out of scope.
      threads.emplace_back([&, i] {
        for (int rep = 0; rep < 5; ++rep) got[i] = vorn_test::body_json(docs[i]);
      });
    }
    // Must come before the comparison reads got; a std::thread destroyed while still joinable
    // would also end the program.
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < docs.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "document " << i;
  }
}

}  // namespace
