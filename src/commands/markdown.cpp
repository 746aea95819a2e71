#include "commands/markdown.h"

#include <string>
#include <utility>

#include "answer_limit.h"
#include "commands/file.h"
#include "markdown/ast.h"
#include "markdown/guards.h"
#include "markdown/parser.h"

namespace vorn_lib::commands::markdown {

namespace parser = vorn_lib::markdown::parser;
namespace ast = vorn_lib::markdown::ast;
using vorn_lib::Err;

Answer parse_markdown_content(const std::string& content) {
  // Refused before the parse: the answer would be more than the page can be handed, and a tab
  // restored with this document must show this error, not bring the app down again.
  if (vorn_lib::markdown::guards::estimate_answer_bytes(content) > MAX_ANSWER_BYTES)
    return Err("Failed to parse markdown: the document's data would be " + over_answer_limit_text());
  auto document = parser::parse(content);
  if (!document) return Err("Failed to parse markdown: " + parser::to_string(document.error()));
  return ast::document_response_body(std::move(document).value());
}

Answer parse_markdown(const std::string& path) {
  // Read first: an unreadable file never reaches the parser.
  auto text = file::read_text(path);
  if (!text) return Err("Failed to read file: " + text.error());
  return parse_markdown_content(text.value());
}

}  // namespace vorn_lib::commands::markdown
