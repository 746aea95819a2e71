#pragma once
// Superscript ('x^2^') as a syntax extension of the CommonMark parser.
struct cmark_syntax_extension;
struct cmark_node;

namespace vorn_lib::markdown::superscript {

// The extension, created once; attach it to every parser.
cmark_syntax_extension* extension();

// A superscript node is an emphasis node tagged with this extension (table cells accept only the
// node kinds the table extension knows, so it cannot have a kind of its own).
bool is_superscript(cmark_node* node);

}  // namespace vorn_lib::markdown::superscript
