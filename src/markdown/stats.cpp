// Document statistics over the converted nodes.
#include "markdown/parser.h"
#include "markdown/unicode.h"

namespace vorn_lib::markdown::parser {

using ast::AstNode;
using ast::NodeKind;

namespace {

// 0: ASCII, not white space; 1: ASCII white space; 2: first byte of a multi-byte character (or a
// stray byte), decoded to decide.
constexpr struct ByteClass {
  unsigned char c[256];
  constexpr ByteClass() : c() {
    for (int b = 0x80; b < 256; ++b) c[b] = 2;
    for (int b : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20}) c[b] = 1;
  }
} BYTE_CLASS;

}  // namespace

std::size_t count_words(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    unsigned char k = BYTE_CLASS.c[static_cast<unsigned char>(text[i])];
    bool space;
    if (k < 2) {
      space = k == 1;
      ++i;
    } else {
      space = unicode::is_white_space(unicode::next(text, i));
    }
    words += static_cast<std::size_t>(!space && !in_word);
    in_word = !space;
  }
  return words;
}

std::uint32_t reading_time_mins(std::uint32_t word_count) {
  std::uint32_t mins = word_count / 200;
  return mins == 0 ? 1 : mins;
}

void collect_stats(ast::NodeList nodes, ast::DocumentStats& s) {
  // Additions wrap modulo 2^32 by the unsigned arithmetic; lengths are cut to 32 bits first.
  auto len = [](std::string_view v) { return static_cast<std::uint32_t>(v.size()); };
  auto words = [](std::string_view v) { return static_cast<std::uint32_t>(count_words(v)); };
  // Iterative depth-first walk: the tree's depth never reaches the stack.
  std::vector<ast::NodeList> stack;
  stack.push_back(nodes);
  while (!stack.empty()) {
    ast::NodeList list = stack.back();
    stack.pop_back();
    // The counts are sums, so the order of the visit does not matter.
    for (std::uint32_t k = 0; k < list.size(); ++k) {
      const AstNode& n = list[k];
      switch (n.kind()) {
        case NodeKind::Heading: s.heading_count += 1; break;
        case NodeKind::Paragraph: s.paragraph_count += 1; break;
        case NodeKind::Text:
        case NodeKind::InlineCode:
          s.word_count += words(n.value());
          s.char_count += len(n.value());
          break;
        case NodeKind::CodeBlock:
          s.code_block_count += 1;
          s.char_count += len(n.code());
          s.word_count += words(n.code()) / 2;
          break;
        case NodeKind::Mermaid:
          s.code_block_count += 1;
          s.char_count += len(n.code());
          break;
        case NodeKind::Math: s.char_count += len(n.value()); break;
        case NodeKind::Link: s.link_count += 1; break;
        case NodeKind::Image: s.image_count += 1; break;
        case NodeKind::Table: s.table_count += 1; break;
        default: break;
      }
      if (n.kind() != NodeKind::Image && !n.children().empty()) stack.push_back(n.children());
    }
  }
}

}  // namespace vorn_lib::markdown::parser
