#pragma once
// The leading YAML block between two "---" lines, read into the Frontmatter record.
#include <optional>
#include <string_view>
#include <utility>

#include "markdown/ast.h"

namespace vorn_lib::markdown::frontmatter {

// Splits the text into its front matter (if a block is found and reads) and the body. The body is a
// slice of `text` and never begins with white space.
std::pair<std::optional<ast::Frontmatter>, std::string_view> extract_frontmatter(std::string_view text);

// Reads one YAML block; nullopt when it is not a readable front matter.
std::optional<ast::Frontmatter> read_frontmatter_block(std::string_view block);

}  // namespace vorn_lib::markdown::frontmatter
