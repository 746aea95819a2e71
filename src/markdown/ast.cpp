/*
 * Builds the nodes of a Markdown syntax tree, provides arena memory for node arrays and text, and
 * writes a parsed document as JSON. The node factories fill one compact record whose numbered
 * slots mean different things for different kinds, and they borrow their strings rather than copy
 * them. The arena hands out memory by moving a cursor through malloc'd blocks and gives everything
 * back in its destructor. For output, document_response_body and node_json each run a Writer over
 * the tree; the Writer opens a container, walks its children from an explicit stack and then
 * closes it.
 */
#include "markdown/ast.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace vorn_lib::markdown::ast {

namespace {

// Indexed by the numeric value of NodeKind, so the order here must match the enum. The names go
// into the JSON without escaping, so they must not contain quotes, backslashes or control
// characters.
constexpr std::string_view KIND_NAMES[NODE_KIND_COUNT] = {
    "Document",   "Heading",   "Paragraph",     "Text",         "Emphasis",          "Strong",
    "Strikethrough", "CodeBlock", "InlineCode", "Math",         "Mermaid",           "BlockQuote",
    "List",       "ListItem",  "Link",          "Image",        "Table",             "TableRow",
    "TableCell",  "ThematicBreak", "SoftBreak", "HardBreak",    "Html",              "FootnoteReference",
    "FootnoteDefinition", "Superscript",
};

// Present-but-empty strings point here, so that a null pointer can mean "absent".
constexpr char EMPTY[1] = "";

}  // namespace

std::string_view kind_name(NodeKind kind) { return KIND_NAMES[static_cast<int>(kind)]; }

std::string_view alignment_name(TableAlignment alignment) {
  switch (alignment) {
    case TableAlignment::Left: return "Left";
    case TableAlignment::Center: return "Center";
    case TableAlignment::Right: return "Right";
    case TableAlignment::None: break;
  }
  return "None";
}

// ---------------------------------------------------------------------------------------------
// Nodes

void AstNode::put(int i, std::string_view v) {
  // Only the pointer is stored, so the text must outlive the node. A view with null data is still
  // a present string here and is redirected to EMPTY to keep it apart from an absent one.
  p_[i] = v.data() ? v.data() : EMPTY;
  n_[i] = static_cast<std::uint32_t>(v.size());
}

Span<TableAlignment> AstNode::alignments() const {
  // Slot 2 is shared between kinds: an image keeps its title there. Without the kind check, title
  // bytes would be read as alignments.
  if (kind_ != NodeKind::Table || p_[2] == nullptr) return {};
  return Span<TableAlignment>(static_cast<const TableAlignment*>(static_cast<const void*>(p_[2])), n_[2]);
}

AstNode AstNode::leaf(NodeKind kind) {
  AstNode n;
  n.kind_ = kind;
  return n;
}

AstNode AstNode::with_value(NodeKind kind, std::string_view value) {
  AstNode n;
  n.kind_ = kind;
  n.put(0, value);
  return n;
}

AstNode AstNode::container(NodeKind kind, NodeList children) {
  AstNode n;
  n.kind_ = kind;
  n.set_children(children);
  return n;
}

AstNode AstNode::heading(std::uint8_t level, std::string_view id, NodeList children) {
  AstNode n = container(NodeKind::Heading, children);
  n.level_ = level;
  n.put(0, id);
  return n;
}

AstNode AstNode::code_block(std::optional<std::string_view> language, std::string_view code) {
  AstNode n = with_value(NodeKind::CodeBlock, code);
  n.put(1, language);
  return n;
}

AstNode AstNode::math(bool display_mode, std::string_view value) {
  AstNode n = with_value(NodeKind::Math, value);
  n.flag_ = display_mode;
  return n;
}

// A missing start is stored as 0, so start_ alone does not tell it from a start given as 0.
AstNode AstNode::list(bool ordered, std::optional<std::uint32_t> start, NodeList children) {
  AstNode n = container(NodeKind::List, children);
  n.flag_ = ordered;
  n.start_ = start.value_or(0);
  return n;
}

AstNode AstNode::list_item(NodeList children, std::optional<bool> checked) {
  AstNode n = container(NodeKind::ListItem, children);
  // Three states in one field: 1 is ticked, 0 is unticked and -1 is an item without a checkbox,
  // which close writes as null.
  n.checked_ = checked ? (*checked ? 1 : 0) : -1;
  return n;
}

AstNode AstNode::link(std::string_view url, std::optional<std::string_view> title, NodeList children) {
  AstNode n = container(NodeKind::Link, children);
  n.put(0, url);
  n.put(1, title);
  return n;
}

// An image has no child nodes; its alternative text is a plain string in slot 1, which moves the
// title to slot 2, whereas a link keeps its title in slot 1.
AstNode AstNode::image(std::string_view url, std::string_view alt, std::optional<std::string_view> title) {
  AstNode n;
  n.kind_ = NodeKind::Image;
  n.put(0, url);
  n.put(1, alt);
  n.put(2, title);
  return n;
}

AstNode AstNode::table(Span<TableAlignment> alignments, NodeList children) {
  AstNode n = container(NodeKind::Table, children);
  // The slot is typed as a character pointer, so the array's address is cast here and cast back in
  // alignments(). The array is borrowed like the strings, and n_[2] counts its entries.
  n.p_[2] = alignments.begin() ? static_cast<const char*>(static_cast<const void*>(alignments.begin())) : EMPTY;
  n.n_[2] = alignments.size();
  return n;
}

AstNode AstNode::footnote_definition(std::string_view label, NodeList children) {
  AstNode n = container(NodeKind::FootnoteDefinition, children);
  n.put(0, label);
  return n;
}

// ---------------------------------------------------------------------------------------------
// Arena

struct Arena::Block {
  Block* next;
  std::size_t size;
};

// Every block, shared or dedicated, hangs on the list from head_, so this walk frees them all. No
// destructors run for the objects inside, so whatever is placed in the arena must not own
// resources. Pointers and views into the arena end with it.
Arena::~Arena() {
  while (head_) {
    Block* next = head_->next;
    std::free(head_);
    head_ = next;
  }
}

void* Arena::allocate(std::size_t size, std::size_t align) {
  // A request for zero bytes takes no arena space and gets the shared EMPTY address: not null, but
  // not to be written to.
  if (size == 0) return const_cast<char*>(EMPTY);
  auto aligned = [&](char* p) {
    // Rounds up to the next multiple of align, which must be a power of two for the mask to work.
    // With align 8, address 0x1003 becomes 0x100A after adding 7, and clearing the low three bits
    // gives 0x1008.
    return reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(p) + align - 1) & ~(align - 1));
  };
  char* p = cursor_ ? aligned(cursor_) : nullptr;
  if (!p || size > static_cast<std::size_t>(limit_ - p)) {
    // Blocks grow geometrically up to 64 KiB: below the C library's mapping threshold, so that
    // they reuse the memory the parser's tree gives back while it is freed block by block. An
    // allocation larger than a quarter block gets a block of its own.
    constexpr std::size_t MAX_BLOCK = 64u << 10;
    // Adds the block header and a full align on top of the request, so that padding the start of a
    // new block cannot push the allocation past its end.
    std::size_t want = size + align + sizeof(Block);
    // With next_block_ at 65536 the border is 16384: a want of 20000 gets a block of exactly that
    // size, while 10000 opens a regular 64 KiB block.
    bool own = want > next_block_ / 4;
    std::size_t block_size = own ? want : next_block_;
    auto* block = static_cast<Block*>(std::malloc(block_size));
    if (!block) throw std::bad_alloc();
    // Counts whole blocks, including headers and space not handed out yet.
    reserved_ += block_size;
    char* base = reinterpret_cast<char*>(block + 1);
    // When there is no block yet, even a large request goes on below and its block becomes the
    // head, since there is nothing to link it behind.
    if (own && head_) {
      // Keep filling the current block afterwards: link the big one behind the head.
      block->next = head_->next;
      head_->next = block;
      block->size = block_size;
      return aligned(base);
    }
    // The new block becomes the one being filled. What was left of the previous head is not used
    // again, but the block stays on the list until the destructor frees it.
    block->next = head_;
    block->size = block_size;
    head_ = block;
    cursor_ = base;
    limit_ = reinterpret_cast<char*>(block) + block_size;
    if (next_block_ < MAX_BLOCK) next_block_ *= 2;
    p = aligned(cursor_);
  }
  cursor_ = p + size;
  return p;
}

// The copy has no terminating zero, so its length must travel with it. An empty text yields a
// non-null pointer, which a node then stores as present but empty.
std::string_view Arena::copy(std::string_view text) {
  if (text.empty()) return std::string_view(EMPTY, 0);
  char* p = static_cast<char*>(allocate(text.size(), 1));
  std::memcpy(p, text.data(), text.size());
  return std::string_view(p, text.size());
}

AstNode* Arena::nodes(std::size_t n) {
  if (n == 0) return nullptr;
  auto* p = static_cast<AstNode*>(allocate(n * sizeof(AstNode), alignof(AstNode)));
  // The memory comes raw from malloc, so each record is constructed in place; callers get default
  // nodes to overwrite, not leftover bytes.
  for (std::size_t i = 0; i < n; ++i) new (p + i) AstNode();
  return p;
}

TableAlignment* Arena::alignments(std::size_t n) {
  if (n == 0) return nullptr;
  // Passes the entry count as the byte count, which relies on TableAlignment being one byte wide.
  auto* p = static_cast<TableAlignment*>(allocate(n, alignof(TableAlignment)));
  for (std::size_t i = 0; i < n; ++i) new (p + i) TableAlignment(TableAlignment::None);
  return p;
}

// ---------------------------------------------------------------------------------------------
// JSON form

namespace {

// 0: copy as is; 1: short escape; 2: \u00XX.
struct EscapeTable {
  unsigned char kind[256];
  char short_form[256];
  constexpr EscapeTable() : kind(), short_form() {
    // Marks all control characters for the long form first; the lines below then override those
    // with a short escape, so the order matters. Bytes from 0x80 up stay 0, which lets UTF-8
    // sequences pass through unchanged.
    for (int c = 0; c < 0x20; ++c) kind[c] = 2;
    kind['"'] = 1, short_form['"'] = '"';
    kind['\\'] = 1, short_form['\\'] = '\\';
    kind['\b'] = 1, short_form['\b'] = 'b';
    kind['\t'] = 1, short_form['\t'] = 't';
    kind['\n'] = 1, short_form['\n'] = 'n';
    kind['\f'] = 1, short_form['\f'] = 'f';
    kind['\r'] = 1, short_form['\r'] = 'r';
  }
};
constexpr EscapeTable ESCAPES;

// Writes through a cursor into the string's own bytes; the string is sized ahead and cut to the
// written length at the end, so the many small pieces cost no capacity checks of their own.
class Writer {
 public:
  Writer(std::string& out, std::size_t expected) : out_(out) {
    // The minimum of 128 also gives need() a size above zero to double. From here until the
    // destructor, out holds unwritten bytes past the cursor and must not be read or changed by
    // others, because cur_ and end_ point into it.
    out_.resize(expected > 128 ? expected : 128);
    cur_ = out_.data();
    end_ = cur_ + out_.size();
  }
  ~Writer() { out_.resize(static_cast<std::size_t>(cur_ - out_.data())); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Copies without escaping: only for JSON syntax, digits and fixed names. Text from the document
  // goes through string().
  void raw(std::string_view s) {
    need(s.size());
    std::memcpy(cur_, s.data(), s.size());
    cur_ += s.size();
  }
  void ch(char c) {
    need(1);
    *cur_++ = c;
  }

  void string(std::string_view s) {
    const char* p = s.data();
    const char* end = p + s.size();
    // Reserves the string as if nothing needed escaping, plus both quotes. The copies below do no
    // checks of their own and rely on this room, which is renewed at each escape.
    need(s.size() + 2);
    *cur_++ = '"';
    // Start of the stretch of plain bytes not copied yet. Such stretches are copied in one piece
    // when an escape or the end of the string is reached.
    const char* run = p;
    for (; p != end; ++p) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (ESCAPES.kind[c] == 0) continue;
      std::memcpy(cur_, run, static_cast<std::size_t>(p - run));
      cur_ += p - run;
      // Room for this escape and the rest of the string, unescaped, and its closing quote.
      need(6 + static_cast<std::size_t>(end - p));
      if (ESCAPES.kind[c] == 1) {
        cur_[0] = '\\';
        cur_[1] = ESCAPES.short_form[c];
        cur_ += 2;
      } else {
        static constexpr char HEX[] = "0123456789abcdef";
        // The two hex digits are the halves of the byte: 0x1B gives 1 and b. Only bytes below 0x20
        // come here, so the leading zeros are fixed.
        const char e[6] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 15]};
        std::memcpy(cur_, e, 6);
        cur_ += 6;
      }
      run = p + 1;
    }
    std::memcpy(cur_, run, static_cast<std::size_t>(end - run));
    cur_ += end - run;
    *cur_++ = '"';
  }

  void optional_string(std::optional<std::string_view> s) {
    if (s) string(*s);
    else raw("null");
  }

  void number(std::uint64_t v) {
    // The largest 64-bit value has 20 digits, so 24 bytes are enough. Digits are filled in from
    // the end, since division yields the last one first: 407 gives 7, 0, 4. The loop tests after
    // the first digit, so 0 is written as "0".
    char buf[24];
    char* e = buf + sizeof buf;
    char* p = e;
    do {
      *--p = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    raw(std::string_view(p, static_cast<std::size_t>(e - p)));
  }

  void boolean(bool b) { raw(b ? "true" : "false"); }

  // Writes the node up to the opening bracket of its "children" array and answers true, or the
  // whole node (kinds without children) and answers false.
  bool open(const AstNode& n) {
    // The quote around the kind name is left open; each case below starts by closing it, in the
    // same piece as the syntax that follows.
    raw("{\"type\":\"");
    raw(kind_name(n.kind()));
    switch (n.kind()) {
      case NodeKind::ThematicBreak:
      case NodeKind::SoftBreak:
      case NodeKind::HardBreak:
        // These kinds carry no data, so the object has no "data" key at all.
        raw("\"}");
        return false;
      case NodeKind::Text:
      case NodeKind::InlineCode:
      case NodeKind::Html:
        raw("\",\"data\":{\"value\":");
        string(n.value());
        raw("}}");
        return false;
      case NodeKind::CodeBlock:
        raw("\",\"data\":{\"language\":");
        optional_string(n.language());
        raw(",\"code\":");
        string(n.code());
        raw("}}");
        return false;
      case NodeKind::Mermaid:
        raw("\",\"data\":{\"code\":");
        string(n.code());
        raw("}}");
        return false;
      case NodeKind::Math:
        raw("\",\"data\":{\"display_mode\":");
        boolean(n.display_mode());
        raw(",\"value\":");
        string(n.value());
        raw("}}");
        return false;
      case NodeKind::Image:
        raw("\",\"data\":{\"url\":");
        string(n.url());
        raw(",\"alt\":");
        string(n.alt());
        raw(",\"title\":");
        optional_string(n.title());
        raw("}}");
        return false;
      case NodeKind::FootnoteReference:
        raw("\",\"data\":{\"label\":");
        string(n.label());
        raw("}}");
        return false;
      case NodeKind::Heading:
        raw("\",\"data\":{\"level\":");
        number(n.level());
        raw(",\"id\":");
        string(n.id());
        raw(",\"children\":[");
        return true;
      case NodeKind::List:
        raw("\",\"data\":{\"ordered\":");
        boolean(n.ordered());
        raw(",\"start\":");
        if (auto s = n.start()) number(*s);
        else raw("null");
        raw(",\"children\":[");
        return true;
      case NodeKind::Link:
        raw("\",\"data\":{\"url\":");
        string(n.url());
        raw(",\"title\":");
        optional_string(n.title());
        raw(",\"children\":[");
        return true;
      case NodeKind::Table: {
        raw("\",\"data\":{\"alignments\":[");
        bool first = true;
        for (TableAlignment a : n.alignments()) {
          if (!first) ch(',');
          first = false;
          ch('"');
          raw(alignment_name(a));
          ch('"');
        }
        raw("],\"children\":[");
        return true;
      }
      case NodeKind::FootnoteDefinition:
        raw("\",\"data\":{\"label\":");
        string(n.label());
        raw(",\"children\":[");
        return true;
      case NodeKind::Document:
      case NodeKind::Paragraph:
      case NodeKind::Emphasis:
      case NodeKind::Strong:
      case NodeKind::Strikethrough:
      case NodeKind::BlockQuote:
      case NodeKind::ListItem:
      case NodeKind::TableRow:
      case NodeKind::TableCell:
      case NodeKind::Superscript:
        // A list item opens like the plain containers; its "checked" value comes after the
        // children and is written by close.
        raw("\",\"data\":{\"children\":[");
        return true;
    }
    return false;
  }

  // Counterpart of open, to be called once for each node where open answered true, after its
  // children: ends the array, the data object and the node object.
  void close(const AstNode& n) {
    if (n.kind() == NodeKind::ListItem) {
      raw("],\"checked\":");
      if (auto c = n.checked()) boolean(*c);
      else raw("null");
      raw("}}");
    } else {
      raw("]}}");
    }
  }

  // Writes a list of nodes as an array body (without brackets). Iterative, so that the depth of
  // the tree never reaches the stack.
  void nodes(NodeList list) {
    // One level of the walk: the list being written, the index of its next node, and the node
    // whose children they are. The owner is null for the outermost list, which has nothing to
    // close.
    struct Frame {
      NodeList list;
      std::uint32_t next;
      const AstNode* owner;
    };
    std::vector<Frame> stack;
    stack.push_back({list, 0, nullptr});
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next == f.list.size()) {
        // Read before pop_back, which destroys the frame that f refers to.
        const AstNode* owner = f.owner;
        stack.pop_back();
        if (owner) close(*owner);
        continue;
      }
      const AstNode& n = f.list[f.next];
      // The index must advance before the push below, which may move the stack's storage and leave
      // f dangling. A paragraph holding a text and a soft break runs as: open the paragraph, write
      // the text, a comma, the soft break, then close the paragraph when its frame is used up.
      if (f.next++ > 0) ch(',');
      if (open(n)) stack.push_back({n.children(), 0, &n});
    }
  }

  void optional_owned(const std::optional<std::string>& s) {
    if (s) string(*s);
    else raw("null");
  }

  void document(const MarkdownDocument& doc) {
    raw("{\"frontmatter\":");
    // A document without frontmatter gets a single null; one with frontmatter always gets all five
    // keys, each null when its field is absent.
    if (!doc.frontmatter) {
      raw("null");
    } else {
      const Frontmatter& fm = *doc.frontmatter;
      raw("{\"title\":");
      optional_owned(fm.title);
      raw(",\"description\":");
      optional_owned(fm.description);
      raw(",\"author\":");
      optional_owned(fm.author);
      raw(",\"date\":");
      optional_owned(fm.date);
      raw(",\"tags\":");
      // Absent tags become null, while a present but empty list becomes [].
      if (!fm.tags) {
        raw("null");
      } else {
        ch('[');
        bool first = true;
        for (const std::string& t : *fm.tags) {
          if (!first) ch(',');
          first = false;
          string(t);
        }
        ch(']');
      }
      ch('}');
    }
    raw(",\"content\":[");
    nodes(doc.content);
    raw("],\"toc\":[");
    bool first = true;
    // The table of contents is a flat array in stored order; nesting is expressed only by each
    // entry's level.
    for (const TocEntry& e : doc.toc) {
      if (!first) ch(',');
      first = false;
      raw("{\"id\":");
      string(e.id);
      raw(",\"text\":");
      string(e.text);
      raw(",\"level\":");
      number(e.level);
      ch('}');
    }
    const DocumentStats& s = doc.stats;
    raw("],\"stats\":{\"word_count\":");
    number(s.word_count);
    raw(",\"char_count\":");
    number(s.char_count);
    raw(",\"reading_time_mins\":");
    number(s.reading_time_mins);
    raw(",\"code_block_count\":");
    number(s.code_block_count);
    raw(",\"heading_count\":");
    number(s.heading_count);
    raw(",\"paragraph_count\":");
    number(s.paragraph_count);
    raw(",\"image_count\":");
    number(s.image_count);
    raw(",\"link_count\":");
    number(s.link_count);
    raw(",\"table_count\":");
    number(s.table_count);
    raw("}}");
  }

 private:
  // Makes room for n more bytes at the cursor. Doubling keeps repeated growth cheap, and the exact
  // size is taken when doubling falls short: with 120 of 128 bytes used, 20 more give 256, but 300
  // more give 420.
  void need(std::size_t n) {
    if (static_cast<std::size_t>(end_ - cur_) >= n) return;
    std::size_t used = static_cast<std::size_t>(cur_ - out_.data());
    std::size_t size = out_.size() * 2;
    if (size < used + n) size = used + n;
    out_.resize(size);
    // The resize may have moved the bytes, so both pointers are rebuilt from the saved offset.
    cur_ = out_.data() + used;
    end_ = out_.data() + out_.size();
  }

  std::string& out_;
  // Next byte to write; it stays between the start of out_ and end_, which marks the end of the
  // string's current size.
  char* cur_;
  char* end_;
};

}  // namespace

// Takes the document by value so that it can drop its hold on the storage before returning; a
// caller that keeps a copy keeps that copy's share of the memory too.
std::string document_response_body(MarkdownDocument doc) {
  std::string out;
  // The answer is about as large as the document's storage (node records weigh about what their
  // JSON does); sizing it so once spares the copies of growing a large answer step by step.
  std::size_t estimate = doc.storage ? doc.storage->reserved_bytes() : 0;
  {
    // The inner scope matters: only the Writer's destructor cuts out to the written length, and
    // that must happen before out is returned.
    Writer w(out, estimate);
    w.document(doc);
  }
  // Release the document before handing the answer on: the answer may live much longer.
  doc = MarkdownDocument();
  return out;
}

std::string node_json(const AstNode& node) {
  std::string out;
  {
    Writer w(out, 128);
    // Treats the node as a list of one, so it is written with all its descendants and without
    // surrounding brackets.
    w.nodes(NodeList(&node, 1));
  }
  return out;
}

}  // namespace vorn_lib::markdown::ast
