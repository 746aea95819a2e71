/*
 * Builds by hand the descriptors that say what fields or variants each document record has. Each
 * specialisation starts from record(), fills in the rest and returns the descriptor by value,
 * leaving its storage to the caller. Where a record mentions another, registered() enters that one
 * in the shared TypeCollection and answers a reference by name, so describing also grows the
 * collection. The names here are plain strings with no compile-time link to the structs, so a
 * change to a record must be repeated here.
 */
#include "markdown/types.h"

namespace vorn_lib::markdown::ast {

namespace {

constexpr const char* MODULE = "vorn_lib::markdown::ast";
constexpr const char* HEADER = "markdown/ast.h";

// Joins module path, name and header: "TocEntry" gets the identity
// "vorn_lib::markdown::ast::TocEntry@markdown/ast.h". Fields, variants, tag and content stay empty
// for the caller to fill.
TypeDescriptor record(const char* name, TypeDescriptor::Shape shape) {
  TypeDescriptor d;
  d.name = name;
  d.identity = std::string(MODULE) + "::" + name + "@" + HEADER;
  d.shape = shape;
  return d;
}

FieldDescriptor field(const char* name, TypeExpr type) { return FieldDescriptor{name, std::move(type), false}; }

// Registers a record once; a record that refers to itself finds its own entry already there.
template <typename T>
TypeExpr registered(TypeCollection& types, const char* name) {
  // The name must equal the one the specialisation passes to record(), since type_reference files
  // the same record under d.name.
  if (!types.count(name)) {
    types[name] = TypeDescriptor{};  // placeholder while describing, against endless recursion
    // Replaces the placeholder once the description is complete; until then a nested lookup needs
    // only the key, because a reference carries just the name.
    types[name] = type_descriptor<T>(types);
  }
  return TypeExpr::ref(name);
}

}  // namespace

template <>
TypeDescriptor type_descriptor<TableAlignment>(TypeCollection&) {
  TypeDescriptor d = record("TableAlignment", TypeDescriptor::Shape::Enum);
  for (const char* v : {"None", "Left", "Center", "Right"}) d.variants.push_back(VariantDescriptor{v, true, {}});
  return d;
}

template <>
TypeDescriptor type_descriptor<DocumentStats>(TypeCollection&) {
  TypeDescriptor d = record("DocumentStats", TypeDescriptor::Shape::Struct);
  for (const char* f : {"word_count", "char_count", "reading_time_mins", "code_block_count", "heading_count",
                        "paragraph_count", "image_count", "link_count", "table_count"}) {
    d.fields.push_back(field(f, TypeExpr::u32()));
  }
  return d;
}

template <>
TypeDescriptor type_descriptor<TocEntry>(TypeCollection&) {
  TypeDescriptor d = record("TocEntry", TypeDescriptor::Shape::Struct);
  d.fields = {field("id", TypeExpr::string()), field("text", TypeExpr::string()), field("level", TypeExpr::u8())};
  return d;
}

template <>
TypeDescriptor type_descriptor<Frontmatter>(TypeCollection&) {
  TypeDescriptor d = record("Frontmatter", TypeDescriptor::Shape::Struct);
  // Copies of this expression share one immutable inner type, so using it for four fields is
  // cheap. The tags are a nullable list, which keeps "no list" apart from an empty one.
  auto opt = TypeExpr::nullable(TypeExpr::string());
  d.fields = {field("title", opt), field("description", opt), field("author", opt), field("date", opt),
              field("tags", TypeExpr::nullable(TypeExpr::list(TypeExpr::string())))};
  return d;
}

template <>
TypeDescriptor type_descriptor<AstNode>(TypeCollection& types) {
  TypeDescriptor d = record("AstNode", TypeDescriptor::Shape::Enum);
  d.tag = "type";
  d.content = "data";
  // Called directly with an empty collection, this body runs twice: registered() starts a nested
  // description, which finds the placeholder and goes no deeper. Called through registered(), the
  // entry is already there and the body runs once.
  TypeExpr self = registered<AstNode>(types, "AstNode");
  TypeExpr align = registered<TableAlignment>(types, "TableAlignment");
  auto children = [&] { return field("children", TypeExpr::list(self)); };
  auto str = [](const char* n) { return field(n, TypeExpr::string()); };
  auto opt_str = [](const char* n) { return field(n, TypeExpr::nullable(TypeExpr::string())); };
  auto v = [&](const char* name, std::vector<FieldDescriptor> fields) {
    d.variants.push_back(VariantDescriptor{name, false, std::move(fields)});
  };
  auto unit = [&](const char* name) { d.variants.push_back(VariantDescriptor{name, true, {}}); };
  v("Document", {children()});
  v("Heading", {field("level", TypeExpr::u8()), str("id"), children()});
  v("Paragraph", {children()});
  v("Text", {str("value")});
  v("Emphasis", {children()});
  v("Strong", {children()});
  v("Strikethrough", {children()});
  v("CodeBlock", {opt_str("language"), str("code")});
  v("InlineCode", {str("value")});
  v("Math", {field("display_mode", TypeExpr::boolean()), str("value")});
  v("Mermaid", {str("code")});
  v("BlockQuote", {children()});
  v("List", {field("ordered", TypeExpr::boolean()), field("start", TypeExpr::nullable(TypeExpr::u32())), children()});
  v("ListItem", {children(), field("checked", TypeExpr::nullable(TypeExpr::boolean()))});
  v("Link", {str("url"), opt_str("title"), children()});
  v("Image", {str("url"), str("alt"), opt_str("title")});
  v("Table", {field("alignments", TypeExpr::list(align)), children()});
  v("TableRow", {children()});
  v("TableCell", {children()});
  unit("ThematicBreak");
  unit("SoftBreak");
  unit("HardBreak");
  v("Html", {str("value")});
  v("FootnoteReference", {str("label")});
  v("FootnoteDefinition", {str("label"), children()});
  v("Superscript", {children()});
  return d;
}

template <>
TypeDescriptor type_descriptor<MarkdownDocument>(TypeCollection& types) {
  TypeDescriptor d = record("MarkdownDocument", TypeDescriptor::Shape::Struct);
  // From an empty collection this leaves five entries: the four records named here, plus
  // TableAlignment by way of AstNode. MarkdownDocument itself is not entered; type_reference does
  // that afterwards.
  d.fields = {field("frontmatter", TypeExpr::nullable(registered<Frontmatter>(types, "Frontmatter"))),
              field("content", TypeExpr::list(registered<AstNode>(types, "AstNode"))),
              field("toc", TypeExpr::list(registered<TocEntry>(types, "TocEntry"))),
              field("stats", registered<DocumentStats>(types, "DocumentStats"))};
  return d;
}

}  // namespace vorn_lib::markdown::ast
