#pragma once
// TeX math as a CommonMark inline extension: "$...$" and "\(...\)" inline, "$$...$$" and "\[...\]"
// display. A math span is taken where the parser's inline scan reaches its opener, so the other
// inline syntax of its paragraph stays around it, and its content is the source text between its
// delimiters exactly as written: no escapes, entities, smart punctuation or emphasis inside.
//
// The backslash delimiters arrive as marks (marks.h); the extension also turns every other mark
// that inline parsing reaches back into text.
struct cmark_syntax_extension;
struct cmark_node;

namespace vorn_lib::markdown::math {

cmark_syntax_extension* extension();

// Called by the parse (under its lock) before the parser runs.
void begin_parse();

// Math nodes are code-span nodes that belong to this extension.
bool is_math(cmark_node* node);
bool is_display(cmark_node* node);

// Also code-span nodes of this extension: a piece of text kept apart from the texts around it
// (a hidden "@", so that the autolink pass after the parse does not see it); the converter joins
// it with its neighbours.
bool is_text(cmark_node* node);

}  // namespace vorn_lib::markdown::math
