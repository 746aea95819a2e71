#pragma once
// Markdown text to document: front matter, the CommonMark parse with the GitHub extensions and
// TeX math, conversion of the parser's tree and statistics.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/ast.h"
#include "result.h"

struct cmark_node;

namespace vorn_lib::markdown::parser {

struct ParseError {};
std::string to_string(const ParseError&);  // "Failed to parse markdown"

// Texts larger than this are refused with ParseError: the parser keeps the whole tree in memory
// (twenty times the text and more) and aborts the process on a single line over 1 GiB; the page
// could not show such a document anyway. Smaller texts that would make too many nodes are refused
// as well (guards::MAX_ESTIMATED_NODES).
inline constexpr std::size_t MAX_INPUT_BYTES = std::size_t{256} << 20;

// Nodes nested deeper than this are not converted: the node at the limit becomes one `Text` node
// holding the plain text of its whole subtree. The page renders the tree recursively (several
// script frames per level) and real documents stay far below it; it also bounds every recursive
// walk of the converted tree.
inline constexpr int MAX_NESTING_DEPTH = 128;

// The whole pipeline. Thread-safe: the CommonMark parser edits process-wide tables while it runs
// with extensions attached, so parses are serialised by one process-wide mutex.
vorn_lib::Result<ast::MarkdownDocument, ParseError> parse(std::string_view text);

// --- conversion ---------------------------------------------------------------------------------

// Converts one parser node and its subtree; headings append to `toc`. `arena` holds the result.
ast::AstNode convert_node(cmark_node* node, std::vector<ast::TocEntry>& toc, ast::Arena& arena);

// Plain text of converted inline nodes (headings' text).
std::string extract_text_content(ast::NodeList nodes);

// Lower-cased, every run of non-alphanumerics one "-", no trailing "-".
std::string heading_slug(std::string_view text);

// --- statistics ---------------------------------------------------------------------------------

// Adds the counts of `nodes` and their descendants; leaves reading_time_mins alone.
void collect_stats(ast::NodeList nodes, ast::DocumentStats& stats);

// word_count / 200, at least 1.
std::uint32_t reading_time_mins(std::uint32_t word_count);

// Maximal runs of non-white-space (Unicode White_Space) characters.
std::size_t count_words(std::string_view text);

}  // namespace vorn_lib::markdown::parser
