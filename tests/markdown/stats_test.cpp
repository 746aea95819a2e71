// Document statistics over converted nodes.
#include <gtest/gtest.h>

#include "helpers.h"
#include "markdown/parser.h"

using namespace vorn_lib::markdown;
using ast::AstNode;
using ast::NodeKind;

namespace {

// Small node trees built in an arena, or a whole parsed document, go through
// parser::collect_stats, and the counters it leaves in DocumentStats are compared with hand-worked
// sums. The two helpers nest: one wraps a single node as a list, so a paragraph takes the list of
// its text, and stats_of starts from fresh counters. The lists point into the arena, so it has to
// outlive them.
ast::NodeList one(ast::Arena& arena, AstNode n) {
  AstNode* p = arena.nodes(1);
  *p = n;
  return ast::NodeList(p, 1);
}

ast::DocumentStats stats_of(ast::NodeList nodes) {
  ast::DocumentStats s;
  parser::collect_stats(nodes, s);
  return s;
}

TEST(Stats, EmptyDocument) {
  auto doc = vorn_test::parse_ok("");
  EXPECT_EQ(doc.stats.word_count, 0u);
  EXPECT_EQ(doc.stats.char_count, 0u);
  EXPECT_EQ(doc.stats.reading_time_mins, 1u);
}

TEST(Stats, ReadingTime) {
  // The pairs sit on both sides of each step: whole division by 200 with a floor of 1, so 399
  // gives 1, 400 gives 2 and 0 still gives 1. The last pair needs unsigned arithmetic, as
  // 4000000000 does not fit a signed 32-bit integer.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 1}, {199, 1}, {399, 1}, {400, 2}, {599, 2}, {600, 3}, {4000000000u, 20000000}};
  for (auto [words, mins] : cases) EXPECT_EQ(parser::reading_time_mins(words), mins) << words;
}

TEST(Stats, WordsAndCharacters) {
  ast::Arena arena;
  auto s = stats_of(one(arena, AstNode::container(NodeKind::Paragraph, one(arena, AstNode::with_value(NodeKind::Text, "Hello, world!")))));
  EXPECT_EQ(s.paragraph_count, 1u);
  EXPECT_EQ(s.word_count, 2u);
  EXPECT_EQ(s.char_count, 13u);
  s = stats_of(one(arena, AstNode::with_value(NodeKind::Text, "café")));
  EXPECT_EQ(s.word_count, 1u);
  // char_count is in UTF-8 bytes, not letters: the é takes two, so four letters give 5.
  EXPECT_EQ(s.char_count, 5u);
}

TEST(Stats, WordsSplitOnUnicodeWhiteSpace) {
  EXPECT_EQ(parser::count_words("a\u00a0b\u2003c\u3000d\u2028e\u0085f\vg\fh"), 8u);
  EXPECT_EQ(parser::count_words("a\u200bb"), 1u);  // zero width space is not White_Space
  EXPECT_EQ(parser::count_words("\ufeffa"), 1u);
  EXPECT_EQ(parser::count_words("  "), 0u);
  EXPECT_EQ(parser::count_words("it's, punctuation-joined."), 2u);
}

TEST(Stats, CodeBlocks) {
  ast::Arena arena;
  auto s = stats_of(one(arena, AstNode::code_block(std::string_view("rust"), "let x = 1;")));
  EXPECT_EQ(s.code_block_count, 1u);
  EXPECT_EQ(s.char_count, 10u);
  // Four words (let, x, =, 1;) are halved to 2. The lone word below gives 1 / 2 = 0.
  EXPECT_EQ(s.word_count, 2u);
  EXPECT_EQ(stats_of(one(arena, AstNode::code_block(std::nullopt, "single"))).word_count, 0u);
  AstNode* two = arena.nodes(2);
  two[0] = AstNode::code_block(std::nullopt, "a b c");
  two[1] = AstNode::code_block(std::nullopt, "d e f");
  // Each block rounds down on its own: 3 / 2 + 3 / 2 = 2, where halving the total of 6 would give
  // 3.
  EXPECT_EQ(stats_of(ast::NodeList(two, 2)).word_count, 2u);  // halved per block
  s = stats_of(one(arena, AstNode::with_value(NodeKind::Mermaid, "graph TD")));
  EXPECT_EQ(s.code_block_count, 1u);
  EXPECT_EQ(s.char_count, 8u);
  EXPECT_EQ(s.word_count, 0u);
}

TEST(Stats, FromParsedDocument) {
  auto doc = vorn_test::parse_ok(
      "# Head line\n\n![alt words](i.png \"t\")\n\n[two words](http://u.rl/long) <b>html</b>[^1]\n\n"
      "| a | b |\n|---|---|\n| c | $x+y$ |\n\n> quote\n\n- item\n\n[^1]: foot note\n");
  const auto& s = doc.stats;
  EXPECT_EQ(s.heading_count, 1u);
  EXPECT_EQ(s.image_count, 1u);
  EXPECT_EQ(s.link_count, 1u);
  EXPECT_EQ(s.table_count, 1u);
  // Paragraphs: image, link, quote, item, footnote; the cell's math is no paragraph.
  EXPECT_EQ(s.paragraph_count, 5u);
  // Words: Head line, two words, html, a b c, quote, item, foot note (the HTML tags and the
  // reference add nothing, "html" is text between them).
  EXPECT_EQ(s.word_count, 2u + 2u + 1u + 3u + 1u + 1u + 2u);
  // The terms follow the text in order and add up to 47. The cell's math adds its 3 characters
  // here but no word above; alt text, image title and URLs add to neither.
  EXPECT_EQ(s.char_count, 9u + 9u + 1u + 4u + 3u + 3u + 5u + 4u + 9u);  // the 1 is the space before <b>
  EXPECT_EQ(s.code_block_count, 0u);
}

TEST(Stats, CountsWrapModulo32Bits) {
  ast::Arena arena;
  ast::DocumentStats s;
  s.char_count = 0xFFFFFFFFu;
  parser::collect_stats(one(arena, AstNode::with_value(NodeKind::Text, "ab")), s);
  // 0xFFFFFFFF + 2 wraps to 1, which also shows that collect_stats adds to the counters it is
  // given.
  EXPECT_EQ(s.char_count, 1u);
}

}  // namespace
