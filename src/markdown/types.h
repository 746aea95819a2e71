#pragma once
// Type descriptions of the document records, for the typed command registry.
//
// Usage (the registry owns one TypeCollection):
//   TypeCollection types;
//   TypeExpr result = type_reference<MarkdownDocument>(types);  // registers MarkdownDocument and
//                                                               // everything it refers to
//   TypeDescriptor d = type_descriptor<AstNode>(types);         // describes; registers what it
//                                                               // refers to (itself and TableAlignment)
// Specialisations exist for MarkdownDocument, AstNode, TocEntry, Frontmatter, DocumentStats and
// TableAlignment.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "markdown/ast.h"

namespace vorn_lib::markdown::ast {

// The type of one field.
struct TypeExpr {
  enum class Kind { String, U8, U32, Bool, List, Reference, Nullable };
  Kind kind = Kind::String;
  std::string reference;                  // Reference: the record's name
  std::shared_ptr<const TypeExpr> inner;  // List, Nullable: the element / the non-null type

  static TypeExpr string() { return {Kind::String, {}, nullptr}; }
  static TypeExpr u8() { return {Kind::U8, {}, nullptr}; }
  static TypeExpr u32() { return {Kind::U32, {}, nullptr}; }
  static TypeExpr boolean() { return {Kind::Bool, {}, nullptr}; }
  static TypeExpr list(TypeExpr of) { return {Kind::List, {}, std::make_shared<const TypeExpr>(std::move(of))}; }
  static TypeExpr nullable(TypeExpr of) {
    return {Kind::Nullable, {}, std::make_shared<const TypeExpr>(std::move(of))};
  }
  static TypeExpr ref(std::string name) { return {Kind::Reference, std::move(name), nullptr}; }
};

struct FieldDescriptor {
  std::string name;
  TypeExpr type;
  bool omittable = false;  // never: every key is always written
};

// A variant of an enumeration; `unit` variants carry no fields (and, in a tagged union, no "data").
struct VariantDescriptor {
  std::string name;
  bool unit = true;
  std::vector<FieldDescriptor> fields;
};

struct TypeDescriptor {
  enum class Shape { Struct, Enum };
  std::string name;
  // Unique per record: module path, name and the header that declares it.
  std::string identity;
  Shape shape = Shape::Struct;
  std::vector<FieldDescriptor> fields;      // Struct
  std::vector<VariantDescriptor> variants;  // Enum, in index order
  // Tagged enums (AstNode): the key naming the variant and the key holding its fields.
  std::optional<std::string> tag;
  std::optional<std::string> content;
};

// Name -> description; the command registry holds one.
using TypeCollection = std::map<std::string, TypeDescriptor>;

template <typename T>
TypeDescriptor type_descriptor(TypeCollection& types);

template <> TypeDescriptor type_descriptor<MarkdownDocument>(TypeCollection& types);
template <> TypeDescriptor type_descriptor<AstNode>(TypeCollection& types);
template <> TypeDescriptor type_descriptor<TocEntry>(TypeCollection& types);
template <> TypeDescriptor type_descriptor<Frontmatter>(TypeCollection& types);
template <> TypeDescriptor type_descriptor<DocumentStats>(TypeCollection& types);
template <> TypeDescriptor type_descriptor<TableAlignment>(TypeCollection& types);

// Registers T (and what it refers to) in `types` and answers a reference to it.
template <typename T>
TypeExpr type_reference(TypeCollection& types) {
  TypeDescriptor d = type_descriptor<T>(types);
  std::string name = d.name;
  types.insert_or_assign(name, std::move(d));
  return TypeExpr::ref(std::move(name));
}

}  // namespace vorn_lib::markdown::ast
