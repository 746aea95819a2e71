// The exact JSON form of the document model.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "helpers.h"
#include "markdown/ast.h"

using namespace vorn_lib::markdown;
using ast::AstNode;
using ast::NodeKind;
using vorn_test::body_json;

namespace {

// Closes only the stats object, so a test that appends it must add the document's own closing
// brace. Reading time is 1 here although every count is 0.
constexpr const char* EMPTY_STATS =
    R"("stats":{"word_count":0,"char_count":0,"reading_time_mins":1,"code_block_count":0,"heading_count":0,"paragraph_count":0,"image_count":0,"link_count":0,"table_count":0})";

TEST(DocumentJson, EmptyText) {
  EXPECT_EQ(body_json(""), std::string(R"({"frontmatter":null,"content":[],"toc":[],)") + EMPTY_STATS + "}");
  EXPECT_EQ(body_json(" \n\t\n"), body_json(""));
}

// Three states stay distinct: no block gives null, an empty block gives an object whose five
// fields are all null, and a filled block gives values beside nulls. The first two checks stop at
// the start of the content array, so they do not depend on the nodes after it.
TEST(DocumentJson, FrontMatterAbsentEmptyPresent) {
  EXPECT_TRUE(body_json("text").starts_with(R"({"frontmatter":null,"content":[{)"));
  EXPECT_TRUE(body_json("---\n---\ntext").starts_with(
      R"({"frontmatter":{"title":null,"description":null,"author":null,"date":null,"tags":null},"content":[{)"));
  // Front matter stays out of the statistics: only the heading's Doc counts, as 1 word and 3
  // characters, while Hello and the tags add nothing.
  EXPECT_EQ(body_json("---\ntitle: Hello\ntags: [a, b]\n---\n\n# Doc"),
            R"({"frontmatter":{"title":"Hello","description":null,"author":null,"date":null,"tags":["a","b"]},)"
            R"("content":[{"type":"Heading","data":{"level":1,"id":"doc","children":[{"type":"Text","data":{"value":"Doc"}}]}}],)"
            R"("toc":[{"id":"doc","text":"Doc","level":1}],)"
            R"("stats":{"word_count":1,"char_count":3,"reading_time_mins":1,"code_block_count":0,"heading_count":1,"paragraph_count":0,"image_count":0,"link_count":0,"table_count":0}})");
}

// Every node kind once, through the real parser, with the exact bytes.
TEST(DocumentJson, EveryNodeKind) {
  // Layout matters here. Two spaces before a line end make the hard break, and the next line end
  // is a soft one. The blank line after the task item keeps the table from joining its paragraph.
  // The last line defines footnote 1; without it [^1] would be plain text.
  const char* md =
      "# Title *$m$*\n"
      "\n"
      "*e* **s** ~~d~~ `c` x^2^ <b> [l](u \"t\") ![a](i) [^1]  \n"
      "hard\n"
      "soft\n"
      "\n"
      "```js\n"
      "code\n"
      "```\n"
      "\n"
      "```mermaid\n"
      "graph\n"
      "```\n"
      "\n"
      "> q\n"
      "\n"
      "- [x] t\n"
      "\n"
      "| h |\n"
      "|:-:|\n"
      "| v |\n"
      "\n"
      "***\n"
      "\n"
      "<div>x</div>\n"
      "\n"
      "[^1]: n\n";
  // The counts cover nested nodes: the 4 paragraphs are the long one, the quoted q, the task item
  // t and the footnote's n, and the 2 code blocks include the Mermaid one. The 46 characters equal
  // the summed lengths of the text, inline code, math and both code block values; the HTML and the
  // image's alt text are not in that sum.
  std::string expected =
      R"({"frontmatter":null,"content":[)"
      R"({"type":"Heading","data":{"level":1,"id":"title","children":[{"type":"Text","data":{"value":"Title "}},{"type":"Emphasis","data":{"children":[{"type":"Math","data":{"display_mode":false,"value":"m"}}]}}]}},)"
      R"({"type":"Paragraph","data":{"children":[{"type":"Emphasis","data":{"children":[{"type":"Text","data":{"value":"e"}}]}},{"type":"Text","data":{"value":" "}},{"type":"Strong","data":{"children":[{"type":"Text","data":{"value":"s"}}]}},{"type":"Text","data":{"value":" "}},{"type":"Strikethrough","data":{"children":[{"type":"Text","data":{"value":"d"}}]}},{"type":"Text","data":{"value":" "}},{"type":"InlineCode","data":{"value":"c"}},{"type":"Text","data":{"value":" x"}},{"type":"Superscript","data":{"children":[{"type":"Text","data":{"value":"2"}}]}},{"type":"Text","data":{"value":" "}},{"type":"Html","data":{"value":"<b>"}},{"type":"Text","data":{"value":" "}},{"type":"Link","data":{"url":"u","title":"t","children":[{"type":"Text","data":{"value":"l"}}]}},{"type":"Text","data":{"value":" "}},{"type":"Image","data":{"url":"i","alt":"a","title":null}},{"type":"Text","data":{"value":" "}},{"type":"FootnoteReference","data":{"label":"1"}},{"type":"HardBreak"},{"type":"Text","data":{"value":"hard"}},{"type":"SoftBreak"},{"type":"Text","data":{"value":"soft"}}]}},)"
      R"({"type":"CodeBlock","data":{"language":"js","code":"code\n"}},)"
      R"({"type":"Mermaid","data":{"code":"graph\n"}},)"
      R"({"type":"BlockQuote","data":{"children":[{"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"q"}}]}}]}},)"
      R"({"type":"List","data":{"ordered":false,"start":1,"children":[{"type":"ListItem","data":{"children":[{"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"t"}}]}}],"checked":true}}]}},)"
      R"({"type":"Table","data":{"alignments":["Center"],"children":[{"type":"TableRow","data":{"children":[{"type":"TableCell","data":{"children":[{"type":"Text","data":{"value":"h"}}]}}]}},{"type":"TableRow","data":{"children":[{"type":"TableCell","data":{"children":[{"type":"Text","data":{"value":"v"}}]}}]}}]}},)"
      R"({"type":"ThematicBreak"},)"
      R"({"type":"Html","data":{"value":"<div>x</div>\n"}},)"
      R"({"type":"FootnoteDefinition","data":{"label":"1","children":[{"type":"Paragraph","data":{"children":[{"type":"Text","data":{"value":"n"}}]}}]}})"
      R"(],"toc":[{"id":"title","text":"Title ","level":1}],"stats":{"word_count":15,"char_count":46,"reading_time_mins":1,"code_block_count":2,"heading_count":1,"paragraph_count":4,"image_count":1,"link_count":1,"table_count":1}})";
  EXPECT_EQ(body_json(md), expected);
}

TEST(DocumentJson, AbsentValuesAreNull) {
  // An absent optional keeps its key and writes null, so the fields of a kind stay the same and in
  // the same order.
  EXPECT_EQ(ast::node_json(AstNode::code_block(std::nullopt, "x")),
            R"({"type":"CodeBlock","data":{"language":null,"code":"x"}})");
  EXPECT_EQ(ast::node_json(AstNode::list(true, std::nullopt, {})),
            R"({"type":"List","data":{"ordered":true,"start":null,"children":[]}})");
  EXPECT_EQ(ast::node_json(AstNode::list_item({}, std::nullopt)),
            R"({"type":"ListItem","data":{"children":[],"checked":null}})");
  EXPECT_EQ(ast::node_json(AstNode::link("u", std::nullopt, {})),
            R"({"type":"Link","data":{"url":"u","title":null,"children":[]}})");
  EXPECT_EQ(ast::node_json(AstNode::image("u", "", std::nullopt)),
            R"({"type":"Image","data":{"url":"u","alt":"","title":null}})");
  // Present but empty is not absent.
  EXPECT_EQ(ast::node_json(AstNode::link("", std::string_view(), {})),
            R"({"type":"Link","data":{"url":"","title":"","children":[]}})");
  // These kinds carry no payload, so the object ends after type and has no data key, not even a
  // null one. Building the expected text from kind_name ties the type tag to that function's
  // spelling.
  for (NodeKind k : {NodeKind::ThematicBreak, NodeKind::SoftBreak, NodeKind::HardBreak}) {
    EXPECT_EQ(ast::node_json(AstNode::leaf(k)), "{\"type\":\"" + std::string(ast::kind_name(k)) + "\"}");
  }
  EXPECT_EQ(ast::node_json(AstNode::heading(2, "x", {})), R"({"type":"Heading","data":{"level":2,"id":"x","children":[]}})");
  EXPECT_EQ(ast::node_json(AstNode::math(true, "a")), R"({"type":"Math","data":{"display_mode":true,"value":"a"}})");
}

TEST(DocumentJson, Alignments) {
  ast::Arena arena;
  // The entries live in the arena, which lasts to the end of the test, so they are still there
  // when node_json reads them through the span.
  ast::TableAlignment* a = arena.alignments(4);
  a[0] = ast::TableAlignment::Left;
  a[1] = ast::TableAlignment::Center;
  a[2] = ast::TableAlignment::None;
  a[3] = ast::TableAlignment::Right;
  EXPECT_EQ(ast::node_json(AstNode::table(ast::Span<ast::TableAlignment>(a, 4), {})),
            R"({"type":"Table","data":{"alignments":["Left","Center","None","Right"],"children":[]}})");
  EXPECT_TRUE(vorn_test::content_json("| a | b | c |\n|:--|:-:|---|\n")
                  .starts_with(R"({"type":"Table","data":{"alignments":["Left","Center","None"],"children":[)"));
}

TEST(DocumentJson, StringEscapes) {
  // The NUL is appended as a string of length 1, because a const char* would end at the first NUL
  // and lose it. The space after each hex escape matters too: it ends the escape, which would
  // otherwise take in any hex digits that follow.
  std::string text = std::string("q\" b\\ n\n t\t r\r f\f b\b u\x01 \x1f / é ✓ ") + std::string(1, '\0');
  std::string json = ast::node_json(AstNode::with_value(NodeKind::Text, text));
  EXPECT_EQ(json, std::string(R"({"type":"Text","data":{"value":"q\" b\\ n\n t\t r\r f\f b\b u\u0001 \u001f / é ✓ \u0000"}})"));
  auto parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed["data"]["value"].get<std::string>(), text);
}

TEST(DocumentJson, RoundTripThroughJsonReader) {
  const char* md =
      "---\ntitle: \"T \\\"q\\\"\"\ntags: [x]\n---\n# H \\\\ \"x\"\n\nText with \\\"quotes\\\", tabs\tand é.\n\n"
      "| a | b |\n|---|--:|\n| 1 | 2 |\n\n1. a\n2. b\n\n```\nraw\ttab\n```\n";
  std::string body = body_json(md);
  // ordered_json keeps keys in the order it reads them. Plain nlohmann::json sorts them by name,
  // which would fail both the key list and the final byte comparison.
  auto j = nlohmann::ordered_json::parse(body);
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"frontmatter", "content", "toc", "stats"}));
  EXPECT_EQ(j["frontmatter"]["title"], "T \"q\"");
  EXPECT_EQ(j["toc"][0]["text"], "H \\ “x”");
  // Top-level nodes count from 0: heading, paragraph, table, list, code block. So 3 is the ordered
  // list and 4 is the fence, whose tab must survive.
  EXPECT_EQ(j["content"][3]["data"]["start"], 1);
  EXPECT_EQ(j["content"][4]["data"]["code"], "raw\ttab\n");
  // Writing the reader's view back gives the same bytes: nothing was lost or reordered.
  EXPECT_EQ(j.dump(), body);
}

}  // namespace
