// Hostile input: every text gives a document, without exhausting the stack or the memory.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>

#include "helpers.h"
#include "markdown/guards.h"
#include "markdown/parser.h"

using namespace vorn_lib::markdown;
using ast::NodeKind;

namespace {

constexpr int MILLION = 1000000;

std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.append(s);
  return out;
}

// Depth of the converted tree, counted without recursion.
int depth_of(ast::NodeList nodes) {
  int max = 0;
  std::vector<std::pair<ast::NodeList, int>> stack{{nodes, 1}};
  while (!stack.empty()) {
    auto [list, d] = stack.back();
    stack.pop_back();
    for (const auto& n : list) {
      max = std::max(max, d);
      if (!n.children().empty()) stack.push_back({n.children(), d + 1});
    }
  }
  return max;
}

struct Outcome {
  bool ok = false;
  int depth = 0;
  std::size_t json_size = 0;
  std::string text_at_limit;  // the value of the first Text node at the depth limit, if any
};

// Parses and writes on a worker thread with the default stack, as the commands do.
Outcome run_on_worker(const std::string& text) {
  Outcome out;
  std::thread worker([&] {
    auto r = parser::parse(text);
    if (!r) return;
    out.ok = true;
    out.depth = depth_of(r->content);
    std::vector<ast::NodeList> stack{r->content};
    while (!stack.empty() && out.text_at_limit.empty()) {
      auto list = stack.back();
      stack.pop_back();
      for (const auto& n : list) {
        if (n.kind() == NodeKind::Text && n.value().size() > 1000) out.text_at_limit = std::string(n.value().substr(0, 20));
        if (!n.children().empty()) stack.push_back(n.children());
      }
    }
    out.json_size = ast::document_response_body(std::move(r).value()).size();
  });
  worker.join();
  return out;
}

struct DeepCase {
  const char* name;
  std::function<std::string()> make;
};

void PrintTo(const DeepCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.name)); }

class DeepNesting : public ::testing::TestWithParam<DeepCase> {};

TEST_P(DeepNesting, FinishesWithBoundedDepth) {
  std::string text = GetParam().make();
  Outcome o = run_on_worker(text);
  ASSERT_TRUE(o.ok);
  EXPECT_GT(o.json_size, 0u);
  // The node at the limit is one Text; a math rule may add one Paragraph level above its nodes.
  EXPECT_LE(o.depth, parser::MAX_NESTING_DEPTH + 1);
}

const DeepCase DEEP_CASES[] = {
    {"BlockQuotes", [] { return repeat(">", MILLION) + " a\n"; }},
    {"ListLevels", [] { return repeat("- ", MILLION) + "a\n"; }},
    {"OrderedListLevels", [] { return repeat("1. ", MILLION / 2) + "a\n"; }},
    {"EmphasisRuns", [] { return repeat("*", MILLION) + std::string("a") + repeat("*", MILLION) + "\n"; }},
    {"NestedEmphasis", [] { return repeat("*a _", MILLION / 2) + std::string("b") + repeat("_ c*", MILLION / 2) + "\n"; }},
    {"Brackets", [] { return repeat("[", MILLION) + std::string("a") + repeat("]", MILLION) + "\n"; }},
    {"Links", [] { return repeat("[", MILLION) + std::string("a") + repeat("](u)", MILLION) + "\n"; }},
    {"Images", [] { return repeat("![", MILLION) + std::string("a") + repeat("](u)", MILLION) + "\n"; }},
    {"Superscripts", [] { return repeat("^a", MILLION) + std::string("b") + repeat("^", MILLION) + "\n"; }},
    {"Strikethroughs", [] { return repeat("~~a ", MILLION / 2) + std::string("b") + repeat(" c~~", MILLION / 2) + "\n"; }},
    {"QuotesAndLists", [] { return repeat("> - ", MILLION / 2) + "a\n"; }},
    {"FootnoteDefinitionsInQuotes", [] { return std::string("x[^1]\n\n[^1]: ") + repeat("> ", MILLION) + "a\n"; }},
};

INSTANTIATE_TEST_SUITE_P(Hostile, DeepNesting, ::testing::ValuesIn(DEEP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Hostile, TextBeyondTheDepthLimitIsKeptAsOneText) {
  std::string text = repeat("> ", parser::MAX_NESTING_DEPTH + 50) + "deep *text* here\n";
  auto doc = vorn_test::parse_ok(text);
  const ast::AstNode* n = &doc.content[0];
  int depth = 1;
  while (n->kind() == NodeKind::BlockQuote) {
    ASSERT_EQ(n->children().size(), 1u);
    n = &n->children()[0];
    ++depth;
  }
  EXPECT_EQ(depth, parser::MAX_NESTING_DEPTH);
  EXPECT_EQ(n->kind(), NodeKind::Text);
  EXPECT_EQ(n->value(), "deep text here");
  EXPECT_EQ(doc.stats.word_count, 3u);
}

TEST(Hostile, DeepEmphasisInHeadingAndMathParagraph) {
  // Heading text and the raw text of the paragraph math rule walk the same depths.
  Outcome heading = run_on_worker(std::string("# ") + repeat("*", MILLION) + std::string("a") + repeat("*", MILLION) + "\n");
  EXPECT_TRUE(heading.ok);
  Outcome math = run_on_worker(repeat("*", MILLION) + std::string("$a$") + repeat("*", MILLION) + "\n");
  EXPECT_TRUE(math.ok);
}

// A wide header over many short lines: the table extension would pad every line to the header's
// width (this 64 KiB text made millions of cells and several GiB). It is read without tables.
TEST(Hostile, TableCellExplosionIsReadAsText) {
  std::string text = std::string("|") + repeat("a|", 5000) + std::string("\n|") + repeat("-|", 5000) + std::string("\n") + repeat("x\n", 22000);
  EXPECT_FALSE(guards::tables_within_budget(text));
  Outcome o = run_on_worker(text);
  ASSERT_TRUE(o.ok);
  EXPECT_LT(o.json_size, 4u << 20);  // a line of text and a break per body line
  auto doc = vorn_test::parse_ok(text);
  for (const auto& n : doc.content) EXPECT_NE(n.kind(), NodeKind::Table);
}

TEST(Hostile, VeryWideTableIsReadAsText) {
  std::string text = std::string("|") + repeat("a|", 20000) + std::string("\n|") + repeat("-|", 20000) + std::string("\n|") + repeat("b|", 20000) + "\n";
  EXPECT_FALSE(guards::tables_within_budget(text));
  auto doc = vorn_test::parse_ok(text);
  ASSERT_FALSE(doc.content.empty());
  EXPECT_EQ(doc.content[0].kind(), NodeKind::Paragraph);
}

TEST(Hostile, OrdinaryTablesStayWithinBudget) {
  std::string text;
  for (int t = 0; t < 2000; ++t) {
    text += "| Name | Value | Note |\n|:-----|:-----:|-----:|\n";
    for (int r = 0; r < 20; ++r) text += "| row " + std::to_string(r) + " | " + std::to_string(r * 7) + " | text |\n";
    text += "\n";
  }
  EXPECT_TRUE(guards::tables_within_budget(text));
  auto doc = vorn_test::parse_ok(text);
  EXPECT_EQ(doc.stats.table_count, 2000u);
  // One wide-but-honest table: 500 columns, 50 full rows.
  EXPECT_FALSE(guards::tables_within_budget(std::string("|") + repeat(" h |", 501) + std::string("\n|") + repeat("---|", 501)));
  std::string wide = std::string("|") + repeat(" h |", 500) + std::string("\n|") + repeat("---|", 500) + std::string("\n") + repeat(std::string("|") + repeat(" v |", 500) + "\n", 50);
  EXPECT_TRUE(guards::tables_within_budget(wide));
  EXPECT_EQ(vorn_test::parse_ok(wide).stats.table_count, 1u);
}

TEST(Hostile, TableGuardEstimate) {
  auto est = guards::estimate_tables("| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 | 4 |\n\n| x |\n> |---|\n");
  // Columns times the header, the delimiter row and the body lines.
  EXPECT_EQ(est.max_columns, 2u);
  EXPECT_EQ(est.cells, 2u * 4u + 1u * 2u);
  EXPECT_EQ(guards::estimate_tables("a - b | c\n---\n").cells, 0u);
}

TEST(Hostile, OversizedTextIsAParseError) {
  std::string huge(parser::MAX_INPUT_BYTES + 1, 'a');
  auto r = parser::parse(huge);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(parser::to_string(r.error()), "Failed to parse markdown");
}

// Short lines make two nodes each: 9 million of them (18 MB) would take some 4 GiB.
TEST(Hostile, TooManyNodesIsAParseError) {
  EXPECT_FALSE(parser::parse(repeat("a\n", 9'000'000)).ok());
  EXPECT_FALSE(parser::parse(repeat("[", 9'000'000)).ok());
  EXPECT_TRUE(parser::parse(repeat("a\n", 3'000'000)).ok());
  // Ordinary prose of the same size is far below the estimate's limit.
  std::string prose = repeat("Some *prose* with a [link](http://example.com) and `code`, \"quoted\".\n", 60000);
  prose += repeat("\n" + repeat("A long paragraph line of plain words that goes on for a while. ", 20), 20000);
  EXPECT_GT(prose.size(), 20u << 20);
  EXPECT_LT(guards::estimate_nodes(prose), guards::MAX_ESTIMATED_NODES / 4);
}

TEST(Hostile, OddBytesStillGiveADocument) {
  const std::string cases[] = {
      std::string("a\0b", 3),
      "\xff\xfe invalid utf-8 \xc3",
      "\r\r\r\n\r",
      ":@",
      "a:@b www.@ http://:@ x@y@z mailto:@",
      "^x:@",  // a caret's node and a tree in padded memory: one allocator for both
      "a^:@^",
      "[^",
      "[^]",
      "[^^^]",
      "[^a]: [^a]",
      "^[^1]^\n\n[^1]: x",
      "| a |\n|---|\n| [^1] |\n\n[^1]: n",
      "~~~\n",
      "<!--",
      "***\n---\n___",
      "\\",
      "$",
      "\\(",
      "$$",
      std::string(100000, '\n'),
  };
  for (const auto& c : cases) {
    auto r = parser::parse(c);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(ast::document_response_body(std::move(r).value()).empty());
  }
}

// Random texts made of the pieces the parser, the extensions and the math rules react to. Run under
// the sanitizers this finds leaks and bad reads; here it checks that every one gives a document.
TEST(Hostile, RandomTextsGiveDocuments) {
  const char* pieces[] = {"^", "[", "]", "(", ")", "*", "_", "~", "`", "$", "$$", "\\", "\\(", "\\)", "\\[",
                          "\\]", "!", "<", ">", "&amp;", "|", "-", ":", "@", "a", " ", "\n", "\n\n", "[^1]",
                          "[^1]: ", "# ", "- ", "1. ", "> ", "```", "---", "|---|", "\"", "'", "www.x.com",
                          "x@y.z", ":@", "- [ ] ", "\t", "é", "\u2003", "<br>", "http://a.b/c", "^^", "~~", "**"};
  std::mt19937 rng(20261219);
  for (int i = 0; i < 5000; ++i) {
    std::string text;
    int len = static_cast<int>(rng() % 40);
    for (int k = 0; k < len; ++k) text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    auto r = parser::parse(text);
    ASSERT_TRUE(r.ok()) << text;
    ASSERT_FALSE(ast::document_response_body(std::move(r).value()).empty()) << text;
  }
}

}  // namespace

namespace {

TEST(Hostile, AutolinkReadBeforeTextIsDetected) {
  const std::pair<const char*, bool> cases[] = {
      {":@", true},       {":a.b@c", true}, {"x :_+-@y", true}, {"a\n\n:x@", true}, {"::@", true},
      {"a@b", false},     {"a: b@c", false}, {"mail@x: y", false}, {"", false},  {"@:", false},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(guards::may_read_before_text(text), expected) << text;
  // Texts starting like that parse to the same tree with the padded allocator.
  EXPECT_EQ(vorn_test::sketch_md(":@a and :b@c.org\n\n| :x@y.z |\n|---|"),
            R"(P[":@a and :" Link(mailto:b@c.org,null)["b@c.org"]] Table(None)[Row[Cell[":" Link(mailto:x@y.z,null)["x@y.z"]]]])");
}

}  // namespace
