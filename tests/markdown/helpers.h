/*
 * Turns Markdown text into something a test can compare in one line: the parsed document, its
 * JSON, or a compact sketch of its tree. Every text helper goes through parse_ok, so a failed
 * parse stops the test before anything is compared. The sketch comes from two functions that call
 * each other, one for a list of nodes and one for a single node. No state is kept between calls.
 */
#pragma once
// Shared helpers of the Markdown pipeline tests.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "markdown/ast.h"
#include "markdown/parser.h"

namespace vorn_test {

inline vorn_lib::markdown::ast::MarkdownDocument parse_ok(std::string_view md) {
  auto r = vorn_lib::markdown::parser::parse(md);
  // GoogleTest's fatal assertions work only in functions returning void, so a failure is thrown
  // instead and reported against the running test.
  if (!r) throw std::runtime_error("parse failed");
  return std::move(r).value();
}

// The JSON of a list of nodes, comma-separated (the body of the "content" array).
inline std::string nodes_json(vorn_lib::markdown::ast::NodeList nodes) {
  std::string out;
  for (const auto& n : nodes) {
    // The comma goes before each node but the first, so an empty list gives an empty string.
    if (!out.empty()) out += ',';
    out += vorn_lib::markdown::ast::node_json(n);
  }
  return out;
}

// The temporary document lives until the whole expression ends, so its nodes are still there while
// they are written.
inline std::string content_json(std::string_view md) { return nodes_json(parse_ok(md).content); }

// Unlike content_json, this gives the whole response, with "content" as one of its members.
inline std::string body_json(std::string_view md) {
  return vorn_lib::markdown::ast::document_response_body(parse_ok(md));
}

}  // namespace vorn_test

namespace vorn_test {

// A short, readable form of a tree for case tables:
//   "text"  `code`  $inline$  $$display$$  P[...]  H2#id[...]  Em[...]  St[...]  Del[...]  Sup[...]
//   Q[...]  List(ordered|bullet,start)[...]  Item(true|false|null)[...]  Link(url,title)[...]
//   Img(url,alt,title)  Table(Left,...)[...]  Row[...]  Cell[...]  Code(lang):text  Mermaid:text
//   Html:text  Ref:label  Def(label)[...]  Hr  Sb  Hb   (absent values as null)
inline std::string sketch(vorn_lib::markdown::ast::NodeList nodes);

// Container kinds recurse through sketch, so the stack used grows with the depth of the tree.
inline std::string sketch_node(const vorn_lib::markdown::ast::AstNode& n) {
  using vorn_lib::markdown::ast::NodeKind;
  // Absent and empty differ: a link without a title ends in ",null)", one with an empty title in
  // ",)".
  auto opt = [](std::optional<std::string_view> s) { return s ? std::string(*s) : std::string("null"); };
  auto kids = [&] { return "[" + sketch(n.children()) + "]"; };
  // Without a default branch, compilers can warn when a new kind has no case here.
  switch (n.kind()) {
    case NodeKind::Document: return "D" + kids();
    case NodeKind::Heading: return "H" + std::to_string(n.level()) + "#" + std::string(n.id()) + kids();
    case NodeKind::Paragraph: return "P" + kids();
    // Quotes inside the value are not escaped, so a text that starts with a quote shows two in a
    // row.
    case NodeKind::Text: return "\"" + std::string(n.value()) + "\"";
    case NodeKind::Emphasis: return "Em" + kids();
    case NodeKind::Strong: return "St" + kids();
    case NodeKind::Strikethrough: return "Del" + kids();
    case NodeKind::CodeBlock: return "Code(" + opt(n.language()) + "):" + std::string(n.code());
    case NodeKind::InlineCode: return "`" + std::string(n.value()) + "`";
    case NodeKind::Math: return n.display_mode() ? "$$" + std::string(n.value()) + "$$" : "$" + std::string(n.value()) + "$";
    case NodeKind::Mermaid: return "Mermaid:" + std::string(n.code());
    case NodeKind::BlockQuote: return "Q" + kids();
    case NodeKind::List:
      return std::string("List(") + (n.ordered() ? "ordered," : "bullet,") +
             (n.start() ? std::to_string(*n.start()) : "null") + ")" + kids();
    case NodeKind::ListItem:
      // The outer test asks whether the item has a checkbox at all, the inner one whether it is
      // ticked.
      return std::string("Item(") + (n.checked() ? (*n.checked() ? "true" : "false") : "null") + ")" + kids();
    case NodeKind::Link: return "Link(" + std::string(n.url()) + "," + opt(n.title()) + ")" + kids();
    case NodeKind::Image: return "Img(" + std::string(n.url()) + "," + std::string(n.alt()) + "," + opt(n.title()) + ")";
    case NodeKind::Table: {
      std::string a;
      // One name per column, so a single column without alignment gives Table(None).
      for (auto al : n.alignments()) a += (a.empty() ? "" : ",") + std::string(vorn_lib::markdown::ast::alignment_name(al));
      return "Table(" + a + ")" + kids();
    }
    case NodeKind::TableRow: return "Row" + kids();
    case NodeKind::TableCell: return "Cell" + kids();
    case NodeKind::ThematicBreak: return "Hr";
    case NodeKind::SoftBreak: return "Sb";
    case NodeKind::HardBreak: return "Hb";
    case NodeKind::Html: return "Html:" + std::string(n.value());
    case NodeKind::FootnoteReference: return "Ref:" + std::string(n.label());
    case NodeKind::FootnoteDefinition: return "Def(" + std::string(n.label()) + ")" + kids();
    case NodeKind::Superscript: return "Sup" + kids();
  }
  // Reached only by a kind that has no case above.
  return "?";
}

inline std::string sketch(vorn_lib::markdown::ast::NodeList nodes) {
  std::string out;
  for (const auto& n : nodes) {
    // Siblings are parted by one space, and a node without children shows as "P[]".
    if (!out.empty()) out += ' ';
    out += sketch_node(n);
  }
  return out;
}

inline std::string sketch_md(std::string_view md) { return sketch(parse_ok(md).content); }

}  // namespace vorn_test
