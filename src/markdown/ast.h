#pragma once
// The document model: what one parse of a Markdown text yields, and its JSON form.
//
// Nodes and their strings live in one arena owned by the document (`MarkdownDocument::storage`),
// so building, copying and dropping a document is a handful of allocations however large it is.
// An `AstNode` is a small record of accessors over that storage; it never owns anything itself.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_lib::markdown::ast {

// The 26 node kinds in their declared order (the order of the variants in the type description).
enum class NodeKind : std::uint8_t {
  Document,
  Heading,
  Paragraph,
  Text,
  Emphasis,
  Strong,
  Strikethrough,
  CodeBlock,
  InlineCode,
  Math,
  Mermaid,
  BlockQuote,
  List,
  ListItem,
  Link,
  Image,
  Table,
  TableRow,
  TableCell,
  ThematicBreak,
  SoftBreak,
  HardBreak,
  Html,
  FootnoteReference,
  FootnoteDefinition,
  Superscript,
};
inline constexpr int NODE_KIND_COUNT = 26;

// The kind's name as written in the JSON form ("Heading", "FootnoteDefinition", ...).
std::string_view kind_name(NodeKind kind);

enum class TableAlignment : std::uint8_t { None, Left, Center, Right };
std::string_view alignment_name(TableAlignment alignment);

// A read-only run of values held by a document's arena.
template <typename T>
class Span {
 public:
  constexpr Span() = default;
  constexpr Span(const T* data, std::uint32_t size) : data_(data), size_(size) {}
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  std::uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  const T* data_ = nullptr;
  std::uint32_t size_ = 0;
};

struct AstNode;
using NodeList = Span<AstNode>;

// One node of the tree. Build nodes with the static makers below; every string and list handed to
// them must live at least as long as the node (in practice: in the document's `Arena`).
struct AstNode {
  NodeKind kind() const { return kind_; }

  // Fields by kind (asking a kind for a field it does not have gives an empty value).
  std::uint8_t level() const { return level_; }                    // Heading
  std::string_view id() const { return s(0); }                     // Heading
  std::string_view value() const { return s(0); }                  // Text, InlineCode, Math, Html
  std::string_view code() const { return s(0); }                   // CodeBlock, Mermaid
  std::optional<std::string_view> language() const { return opt(1); }  // CodeBlock
  bool display_mode() const { return flag_; }                      // Math
  bool ordered() const { return flag_; }                           // List
  std::optional<std::uint32_t> start() const {                     // List
    return start_ == 0 ? std::nullopt : std::optional<std::uint32_t>(start_);
  }
  std::optional<bool> checked() const {                            // ListItem
    return checked_ < 0 ? std::nullopt : std::optional<bool>(checked_ != 0);
  }
  std::string_view url() const { return s(0); }                    // Link, Image
  std::optional<std::string_view> title() const {                  // Link, Image
    return opt(kind_ == NodeKind::Image ? 2 : 1);
  }
  std::string_view alt() const { return s(1); }                    // Image
  std::string_view label() const { return s(0); }                  // FootnoteReference, FootnoteDefinition
  Span<TableAlignment> alignments() const;                         // Table
  NodeList children() const { return NodeList(kids_, kid_count_); }

  // Makers, one per shape of fields.
  static AstNode leaf(NodeKind kind);  // ThematicBreak, SoftBreak, HardBreak
  static AstNode with_value(NodeKind kind, std::string_view value);  // Text, InlineCode, Html,
                                                                     // Mermaid, FootnoteReference
  static AstNode container(NodeKind kind, NodeList children);  // Document, Paragraph, Emphasis, ...
  static AstNode heading(std::uint8_t level, std::string_view id, NodeList children);
  static AstNode code_block(std::optional<std::string_view> language, std::string_view code);
  static AstNode math(bool display_mode, std::string_view value);
  static AstNode list(bool ordered, std::optional<std::uint32_t> start, NodeList children);
  static AstNode list_item(NodeList children, std::optional<bool> checked);
  static AstNode link(std::string_view url, std::optional<std::string_view> title, NodeList children);
  static AstNode image(std::string_view url, std::string_view alt, std::optional<std::string_view> title);
  static AstNode table(Span<TableAlignment> alignments, NodeList children);
  static AstNode footnote_definition(std::string_view label, NodeList children);

  // Replaces the children (the converter fills a list after making its node).
  void set_children(NodeList children) {
    kids_ = children.begin();
    kid_count_ = children.size();
  }

 private:
  // Present strings always have a non-null pointer; null means absent.
  std::string_view s(int i) const { return p_[i] ? std::string_view(p_[i], n_[i]) : std::string_view(); }
  std::optional<std::string_view> opt(int i) const {
    return p_[i] ? std::optional<std::string_view>(std::string_view(p_[i], n_[i])) : std::nullopt;
  }
  void put(int i, std::string_view v);
  void put(int i, std::optional<std::string_view> v) {
    if (v) put(i, *v);
  }

  const char* p_[3] = {nullptr, nullptr, nullptr};
  std::uint32_t n_[3] = {0, 0, 0};
  NodeKind kind_ = NodeKind::Text;
  std::uint8_t level_ = 0;
  bool flag_ = false;
  std::int8_t checked_ = -1;
  std::uint32_t start_ = 0;  // List start; 0 stands for absent (a present start is never 0)
  const AstNode* kids_ = nullptr;
  std::uint32_t kid_count_ = 0;
};

// Bump allocator for nodes and strings. Blocks are released together when the arena goes.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  // Copies the bytes; the view stays valid as long as the arena.
  std::string_view copy(std::string_view text);
  // `n` default-made nodes (kind Text, empty), to be overwritten.
  AstNode* nodes(std::size_t n);
  TableAlignment* alignments(std::size_t n);
  // Bytes held by the arena's blocks (sizes the JSON answer).
  std::size_t reserved_bytes() const { return reserved_; }

 private:
  void* allocate(std::size_t size, std::size_t align);
  struct Block;
  Block* head_ = nullptr;
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
  std::size_t next_block_ = 4 * 1024;
  std::size_t reserved_ = 0;
};

struct TocEntry {
  std::string id;
  std::string text;
  std::uint8_t level = 0;
};

struct Frontmatter {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> author;
  std::optional<std::string> date;
  std::optional<std::vector<std::string>> tags;
};

struct DocumentStats {
  std::uint32_t word_count = 0;
  std::uint32_t char_count = 0;
  std::uint32_t reading_time_mins = 0;
  std::uint32_t code_block_count = 0;
  std::uint32_t heading_count = 0;
  std::uint32_t paragraph_count = 0;
  std::uint32_t image_count = 0;
  std::uint32_t link_count = 0;
  std::uint32_t table_count = 0;
};

struct MarkdownDocument {
  std::optional<Frontmatter> frontmatter;
  NodeList content;
  std::vector<TocEntry> toc;
  DocumentStats stats;
  // Holds the memory of `content`; copies of a document share it (nodes are never changed after
  // the parse).
  std::shared_ptr<const Arena> storage;
};

// The exact JSON form of the document, written into one buffer; the document is released after.
std::string document_response_body(MarkdownDocument doc);

// The JSON form of one node (the same rules as inside the document).
std::string node_json(const AstNode& node);

}  // namespace vorn_lib::markdown::ast
