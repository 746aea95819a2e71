// Type descriptions of the document records.
#include <gtest/gtest.h>

#include "markdown/types.h"

using namespace vorn_lib::markdown::ast;

namespace {

// Asking for the description of one record also fills a TypeCollection with the records it
// mentions, and these tests check both the returned description and that side effect. Fields refer
// to other records by name, and the name is the key under which the collection holds the full
// description.
TEST(Types, DocumentRegistersWhatItRefersTo) {
  TypeCollection types;
  TypeExpr ref = type_reference<MarkdownDocument>(types);
  EXPECT_EQ(ref.kind, TypeExpr::Kind::Reference);
  EXPECT_EQ(ref.reference, "MarkdownDocument");
  std::vector<std::string> names;
  for (auto& [name, d] : types) names.push_back(name);
  // Only MarkdownDocument was asked for; the other five arrive through its fields and theirs. The
  // expected list is in alphabetical order, not in order of discovery.
  EXPECT_EQ(names, (std::vector<std::string>{"AstNode", "DocumentStats", "Frontmatter", "MarkdownDocument",
                                             "TableAlignment", "TocEntry"}));
  const TypeDescriptor& doc = types.at("MarkdownDocument");
  ASSERT_EQ(doc.fields.size(), 4u);
  EXPECT_EQ(doc.fields[0].name, "frontmatter");
  EXPECT_EQ(doc.fields[0].type.kind, TypeExpr::Kind::Nullable);
  EXPECT_EQ(doc.fields[0].type.inner->reference, "Frontmatter");
  EXPECT_EQ(doc.fields[1].type.kind, TypeExpr::Kind::List);
  EXPECT_EQ(doc.fields[1].type.inner->reference, "AstNode");
  EXPECT_EQ(doc.fields[3].type.reference, "DocumentStats");
  for (auto& [name, d] : types) {
    EXPECT_EQ(d.name, name);
    EXPECT_EQ(d.identity, "vorn_lib::markdown::ast::" + name + "@markdown/ast.h");
    for (auto& f : d.fields) EXPECT_FALSE(f.omittable);
  }
}

TEST(Types, AstNodeVariants) {
  TypeCollection types;
  TypeDescriptor d = type_descriptor<AstNode>(types);
  EXPECT_EQ(d.shape, TypeDescriptor::Shape::Enum);
  EXPECT_EQ(d.tag, "type");
  EXPECT_EQ(d.content, "data");
  // Variants stand in the order of NodeKind, one per kind. The fixed indexes below (12, 13, 15, 16
  // and 19 to 21) rely on that order, so a kind inserted before them shifts them all.
  ASSERT_EQ(d.variants.size(), static_cast<std::size_t>(NODE_KIND_COUNT));
  for (int i = 0; i < NODE_KIND_COUNT; ++i) EXPECT_EQ(d.variants[i].name, kind_name(static_cast<NodeKind>(i)));
  // Unit variants are kinds without fields of their own.
  for (int i : {19, 20, 21}) EXPECT_TRUE(d.variants[i].unit) << d.variants[i].name;
  // A node's children are nodes again, so AstNode has to be registered and referred to by name;
  // expanding it in place would never end.
  EXPECT_TRUE(types.count("AstNode"));
  EXPECT_TRUE(types.count("TableAlignment"));
  const VariantDescriptor& item = d.variants[13];
  ASSERT_EQ(item.fields.size(), 2u);
  EXPECT_EQ(item.fields[0].name, "children");
  EXPECT_EQ(item.fields[0].type.inner->reference, "AstNode");
  EXPECT_EQ(item.fields[1].name, "checked");
  EXPECT_EQ(item.fields[1].type.inner->kind, TypeExpr::Kind::Bool);
  const VariantDescriptor& image = d.variants[15];
  EXPECT_EQ(image.fields[1].name, "alt");
  const VariantDescriptor& list = d.variants[12];
  // Two wrappers are told apart by kind, Nullable and List, yet both keep the wrapped type in
  // inner. Here it is an optional 32-bit number.
  EXPECT_EQ(list.fields[1].type.kind, TypeExpr::Kind::Nullable);
  EXPECT_EQ(list.fields[1].type.inner->kind, TypeExpr::Kind::U32);
  EXPECT_EQ(d.variants[16].fields[0].type.inner->reference, "TableAlignment");
}

TEST(Types, TableAlignmentAndStats) {
  TypeCollection types;
  TypeDescriptor a = type_descriptor<TableAlignment>(types);
  ASSERT_EQ(a.variants.size(), 4u);
  EXPECT_EQ(a.variants[0].name, "None");
  EXPECT_EQ(a.variants[3].name, "Right");
  // A plain enumeration has no tag, unlike AstNode, which names "type" and "data" as its tag and
  // content keys.
  EXPECT_FALSE(a.tag.has_value());
  TypeDescriptor s = type_descriptor<DocumentStats>(types);
  ASSERT_EQ(s.fields.size(), 9u);
  EXPECT_EQ(s.fields[2].name, "reading_time_mins");
  TypeDescriptor t = type_descriptor<TocEntry>(types);
  EXPECT_EQ(t.fields[2].type.kind, TypeExpr::Kind::U8);
}

}  // namespace
