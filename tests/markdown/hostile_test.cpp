// Hostile input: every text gives a document, without exhausting the stack or the memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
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
  // Heading text and math deep inside emphasis.
  Outcome heading = run_on_worker(std::string("# ") + repeat("*", MILLION) + std::string("a") + repeat("*", MILLION) + "\n");
  EXPECT_TRUE(heading.ok);
  Outcome math = run_on_worker(repeat("*", MILLION) + std::string("$a$") + repeat("*", MILLION) + "\n");
  EXPECT_TRUE(math.ok);
}

// A wide header over many short lines: the table extension would pad every line to the header's
// width (this 64 KiB text made millions of cells and several GiB). It is read without tables.
TEST(Hostile, TableCellExplosionIsReadAsText) {
  std::string text = std::string("|") + repeat("a|", 5000) + std::string("\n|") + repeat("-|", 5000) + std::string("\n") + repeat("x\n", 22000);
  EXPECT_EQ(guards::tables_to_hide(text).size(), 1u);
  Outcome o = run_on_worker(text);
  ASSERT_TRUE(o.ok);
  EXPECT_LT(o.json_size, 4u << 20);  // a line of text and a break per body line
  auto doc = vorn_test::parse_ok(text);
  for (const auto& n : doc.content) EXPECT_NE(n.kind(), NodeKind::Table);
}

TEST(Hostile, VeryWideTableIsReadAsText) {
  std::string text = std::string("|") + repeat("a|", 20000) + std::string("\n|") + repeat("-|", 20000) + std::string("\n|") + repeat("b|", 20000) + "\n";
  EXPECT_EQ(guards::tables_to_hide(text).size(), 1u);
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
  EXPECT_TRUE(guards::tables_to_hide(text).empty());
  auto doc = vorn_test::parse_ok(text);
  EXPECT_EQ(doc.stats.table_count, 2000u);
  // One wide-but-honest table: 500 columns, 50 full rows.
  EXPECT_EQ(guards::tables_to_hide(std::string("|") + repeat(" h |", 501) + std::string("\n|") + repeat("---|", 501)).size(), 1u);
  std::string wide = std::string("|") + repeat(" h |", 500) + std::string("\n|") + repeat("---|", 500) + std::string("\n") + repeat(std::string("|") + repeat(" v |", 500) + "\n", 50);
  EXPECT_TRUE(guards::tables_to_hide(wide).empty());
  EXPECT_EQ(vorn_test::parse_ok(wide).stats.table_count, 1u);
}

// Only the tables over the budget are read as text, with their text as written; the document's
// other tables stay tables.
TEST(Hostile, OversizedTableLeavesTheOtherTablesAlone) {
  std::string small = "| a | b |\n|:--|--:|\n| 1 | 2 |\n\n";
  std::string wide = std::string("|") + repeat("h|", 600) + "\n|" + repeat("-|", 600) + "\n|" + repeat("v|", 600) + "\n\n";
  std::string exploding = std::string("|") + repeat("a|", 400) + "\n|" + repeat("-|", 400) + "\n" + repeat("x\n", 1000) + "\n";
  std::string text = small + wide + small + exploding + small;
  auto doc = vorn_test::parse_ok(text);
  std::vector<NodeKind> kinds;
  for (const auto& n : doc.content) kinds.push_back(n.kind());
  EXPECT_EQ(kinds, (std::vector<NodeKind>{NodeKind::Table, NodeKind::Paragraph, NodeKind::Table, NodeKind::Paragraph,
                                          NodeKind::Table}));
  EXPECT_EQ(doc.stats.table_count, 3u);
  // The delimiter rows read as written.
  EXPECT_EQ(doc.content[1].children()[2].value(), "|" + repeat("-|", 600));
  EXPECT_EQ(doc.content[3].children()[2].value(), "|" + repeat("-|", 400));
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

// Shapes on which this parser build's delimiter handling is quadratic (over a minute for these
// sizes). A generous watchdog: they take well under a second, the blow-up would take minutes.
struct SlowCase {
  const char* name;
  std::function<std::string()> make;
  const char* start;  // the first node of the paragraph, as a sketch: the text is all there
};

void PrintTo(const SlowCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.name)); }

class QuadraticShapes : public ::testing::TestWithParam<SlowCase> {};

TEST_P(QuadraticShapes, FinishInBoundedTime) {
  std::string text = GetParam().make();
  auto t0 = std::chrono::steady_clock::now();
  auto doc = vorn_test::parse_ok(text);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(seconds, 20.0);
  ASSERT_EQ(doc.content.size(), 1u);
  ASSERT_EQ(doc.content[0].kind(), NodeKind::Paragraph);
  std::string head = vorn_test::sketch(ast::NodeList(doc.content[0].children().begin(), 1));
  EXPECT_EQ(head.substr(0, std::string_view(GetParam().start).size()), GetParam().start);
  // Nothing is lost: every character is in the text (line breaks are breaks, and the paragraph's
  // last space is trimmed).
  auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  EXPECT_GE(doc.stats.char_count + breaks + 1, text.size());
}

const SlowCase SLOW_CASES[] = {
    {"SmartQuotes", [] { return repeat("\"a", 500000); }, "\"\"a\"a\"a"},
    {"SmartQuotesAfterAnOpener", [] { return " '" + repeat("a'", 500000); }, "\"'a'a'a"},
    {"TildeOpenersThenShorterClosers", [] { return repeat("~~a ", 200000) + repeat("a~ ", 200000); }, "\"~~a ~~a"},
    {"TildeOpenersThenLongerClosers", [] { return repeat("~a ", 165000) + repeat("a~~ ", 165000); }, "\"~a ~a"},
    {"WwwInOneLongHostRun", [] { return repeat("www.a_b_", 150000); }, "\"www.a_b_www"},
    {"EmailRunsOverManyLines", [] { return repeat(repeat("a.a@", 2000) + "\n", 150); }, "\"a.a@a.a@"},
};

INSTANTIATE_TEST_SUITE_P(Hostile, QuadraticShapes, ::testing::ValuesIn(SLOW_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Hidden delimiters are kept for the costliest stretches only: ordinary quotes, tildes and links
// elsewhere in the document keep their meaning.
TEST(Hostile, QuadraticShapeLeavesTheRestAlone) {
  std::string text = "\"Quoted\" ~~old~~ www.example.com\n\n" + repeat("\"a", 300000) + "\n\n" +
                     repeat("a.a@", 300000) + "\n\nit's \"fine\" ~~x~~ me@example.com\n";
  EXPECT_FALSE(guards::hostile_delimiters(text).empty());
  auto doc = vorn_test::parse_ok(text);
  ASSERT_EQ(doc.content.size(), 4u);
  EXPECT_EQ(vorn_test::sketch_node(doc.content[0]),
            R"(P["“Quoted” " Del["old"] " " Link(http://www.example.com,null)["www.example.com"]])");
  EXPECT_EQ(vorn_test::sketch_node(doc.content[2]), "P[\"" + repeat("a.a@", 300000) + "\"]");
  EXPECT_EQ(vorn_test::sketch_node(doc.content[3]),
            R"(P["it’s “fine” " Del["x"] " " Link(mailto:me@example.com,null)["me@example.com"]])");
  // A tilde fence next to such a stretch stays a fence, its code as written.
  auto fenced = vorn_test::parse_ok(repeat("~~a ", 200000) + repeat("a~ ", 200000) + "\n~~~\ncode ~~x~~ \"q\"\n~~~\n");
  ASSERT_EQ(fenced.content.size(), 2u);
  EXPECT_EQ(vorn_test::sketch_node(fenced.content[1]), "Code(null):code ~~x~~ \"q\"\n");
  // Ordinary prose never reaches the budget.
  std::string prose = repeat("\"Hello,\" she said. \"It's fine, isn't it?\" 'Tis ~~so~~ at www.x.org, me@x.org. ", 50000);
  EXPECT_TRUE(guards::hostile_delimiters(prose).empty());
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!len || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

// Letters and other characters no syntax consumes (digits can be list numbers), counted in a text or in every string
// value of a JSON answer.
std::map<std::string, int> letters(std::string_view s) {
  std::map<std::string, int> out;
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    if (std::isalpha(c) || c >= 0x80) ++out[std::string(s.substr(i, len))];
    i += len;
  }
  return out;
}

void collect_strings(const nlohmann::json& j, std::string& out) {
  if (j.is_string()) out += j.get<std::string>() + " ";
  else if (j.is_object() || j.is_array())
    for (const auto& v : j) collect_strings(v, out);
}

// Random texts heavy in brackets and carets: every answer is valid UTF-8 and keeps every letter.
// (Footnote definitions, link reference definitions, images, named entities and fence info strings
// are left out: they drop text by design.)
TEST(Hostile, BracketAndCaretTextsKeepEveryCharacter) {
  const char* pieces[] = {"[", "]", "[^", "^", "[^a", "b]", "日本", "é", "\n", " ", "x", "1", "*", "~", "`",
                          "$", "\\", "(", ")", "\\(", "\\)", "\\[", "\\]", "^y^", "[^2]", "](u)", "[z]",
                          "  \n", "> ", "- ", "\"", "'", "\t", "\xF3\xB0\x80\x84",
                          "{", "}", "{\xF3\xB0\x80\x84}", "\\^", "[&#94;", "@"};
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::string text = "q";
    int len = 1 + static_cast<int>(rng() % 30);
    for (int k = 0; k < len; ++k) text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    std::string body = vorn_test::body_json(text);
    ASSERT_TRUE(valid_utf8(body)) << testing::PrintToString(text);
    // A fence keeps only the first word of its info string.
    if (text.find("\n```") != std::string::npos || text.find("\n~~~") != std::string::npos) continue;
    std::string strings;
    collect_strings(nlohmann::json::parse(body)["content"], strings);
    auto want = letters(text);
    auto got = letters(strings);
    for (const auto& [ch, count] : want) ASSERT_GE(got[ch], count) << "lost " << ch << " of: " << testing::PrintToString(text);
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
