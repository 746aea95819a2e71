// parse: front matter, marks for the parser, the CommonMark parse with TeX math, conversion and
// statistics.
#include "markdown/parser.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cmark-gfm_version.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "markdown/frontmatter.h"
#include "markdown/guards.h"
#include "markdown/marks.h"
#include "markdown/math.h"
#include "markdown/superscript.h"
#include "markdown/unicode.h"

// The footnote reference's own literal is its ordinal; the label of the definition it matched is
// only reachable through the library's node record, whose layout is tied to this exact release.
#define VORN_CMARK_GFM_0_29_0_GFM_6 ((0 << 24) | (29 << 16) | (0 << 8) | 6)
#if CMARK_GFM_VERSION == VORN_CMARK_GFM_0_29_0_GFM_6
#include <cmark-gfm/node.h>
#define VORN_HAVE_NODE_RECORD 1
#else
#define VORN_HAVE_NODE_RECORD 0
#endif

// Node kinds of the extensions: exported by the library, declared in no header.
extern "C" {
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace vorn_lib::markdown::parser {

using ast::Arena;
using ast::AstNode;
using ast::NodeKind;
using ast::TableAlignment;
using ast::NodeList;

std::string to_string(const ParseError&) { return "Failed to parse markdown"; }

namespace {

constexpr std::size_t TRIM_AFTER_BYTES = std::size_t{4} << 20;

struct Extensions {
  cmark_syntax_extension* table;
  cmark_syntax_extension* strikethrough;
  cmark_syntax_extension* autolink;
  cmark_syntax_extension* tasklist;
  cmark_syntax_extension* superscript;
  cmark_syntax_extension* math;
};

const Extensions& extensions() {
  static const Extensions ext = [] {
    cmark_gfm_core_extensions_ensure_registered();
    return Extensions{cmark_find_syntax_extension("table"), cmark_find_syntax_extension("strikethrough"),
                      cmark_find_syntax_extension("autolink"), cmark_find_syntax_extension("tasklist"),
                      superscript::extension(), math::extension()};
  }();
  return ext;
}

// The parser edits a process-wide table of special characters while extensions are attached.
std::mutex& parse_mutex() {
  static std::mutex m;
  return m;
}

bool library_matches_headers() {
  static const bool same = cmark_version() == CMARK_GFM_VERSION;
  return same;
}

#if VORN_HAVE_NODE_RECORD
std::string_view chunk_text(const cmark_chunk& c) {
  return c.data ? std::string_view(reinterpret_cast<const char*>(c.data), static_cast<std::size_t>(c.len))
                : std::string_view();
}
#endif

// The node's literal. The public accessor copies every literal that is a view into its block's
// text (most text nodes) to give it a terminating zero; reading the record directly copies nothing.
std::string_view literal(cmark_node* n) {
#if VORN_HAVE_NODE_RECORD
  if (library_matches_headers()) {
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
      case CMARK_NODE_HTML_INLINE:
      case CMARK_NODE_HTML_BLOCK: return chunk_text(n->as.literal);
      case CMARK_NODE_CODE_BLOCK: return chunk_text(n->as.code.literal);
      default: break;
    }
  }
#endif
  const char* s = cmark_node_get_literal(n);
  return s ? std::string_view(s) : std::string_view();
}

// A definition keeps its label as written; the public accessors do not give it out.
std::string_view footnote_definition_label(cmark_node* n) {
#if VORN_HAVE_NODE_RECORD
  if (library_matches_headers()) return chunk_text(n->as.literal);
#endif
  return literal(n);
}

// A reference carries the label of the definition it matched (case-folded matches included).
std::string_view footnote_reference_label(cmark_node* n) {
#if VORN_HAVE_NODE_RECORD
  if (library_matches_headers() && n->parent_footnote_def) return chunk_text(n->parent_footnote_def->as.literal);
#endif
  return literal(n);
}

bool has_children(cmark_node* n) { return cmark_node_first_child(n) != nullptr; }

// Plain text of a subtree, gathered without recursion (used for subtrees beyond the depth limit).
std::string flatten(cmark_node* root) {
  std::string out;
  cmark_iter* it = cmark_iter_new(root);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    if (ev != CMARK_EVENT_ENTER) continue;
    cmark_node* n = cmark_iter_get_node(it);
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
      case CMARK_NODE_CODE_BLOCK:
      case CMARK_NODE_HTML_INLINE:
      case CMARK_NODE_HTML_BLOCK: out.append(literal(n)); break;
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK: out.push_back('\n'); break;
      default: break;
    }
  }
  cmark_iter_free(it);
  return out;
}

// Whether `s` is valid UTF-8.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t j = i;
    if (unicode::next(s, j) == 0xFFFD && s.compare(i, 3, "\xEF\xBF\xBD") != 0) return false;
    i = j;
  }
  return true;
}

std::string to_valid_utf8(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) unicode::append_utf8(out, unicode::next(s, i));
  return out;
}

class Converter {
 public:
  // `marked`: the parser was given marks (marks.h), which its literals may hold.
  Converter(Arena& arena, std::vector<ast::TocEntry>& toc, bool marked = false, bool footnotes = true)
      : arena_(arena), toc_(toc), marked_(marked), footnotes_(footnotes) {}

  AstNode convert(cmark_node* n, int depth) {
    if (depth >= MAX_NESTING_DEPTH && has_children(n)) {
      return AstNode::with_value(NodeKind::Text, keep(flatten(n), marks::Meaning::AS_WRITTEN));
    }
    cmark_node_type type = cmark_node_get_type(n);
    switch (type) {
      case CMARK_NODE_DOCUMENT: return AstNode::container(NodeKind::Document, children(n, depth));
      case CMARK_NODE_BLOCK_QUOTE: return AstNode::container(NodeKind::BlockQuote, children(n, depth));
      case CMARK_NODE_LIST: {
        bool ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
        // Bullet lists report 0; they are written as starting at 1. An ordered list from 0 has none.
        int start = ordered ? cmark_node_get_list_start(n) : 1;
        std::optional<std::uint32_t> s;
        if (start > 0) s = static_cast<std::uint32_t>(start);
        return AstNode::list(ordered, s, children(n, depth));
      }
      case CMARK_NODE_ITEM: {
        std::optional<bool> checked;
        if (cmark_node_get_syntax_extension(n) == extensions().tasklist) {
          checked = cmark_gfm_extensions_get_tasklist_item_checked(n);
        }
        return AstNode::list_item(children(n, depth), checked);
      }
      case CMARK_NODE_CODE_BLOCK: {
        std::string_view code = keep(literal(n), marks::Meaning::AS_WRITTEN);
        const char* info_c = cmark_node_get_fence_info(n);
        std::string_view info = info_c ? unicode::trim_start(keep(info_c, marks::Meaning::ESCAPED)) : std::string_view();
        std::size_t end = 0;
        while (end < info.size()) {
          std::size_t j = end;
          if (unicode::is_white_space(unicode::next(info, j))) break;
          end = j;
        }
        std::string_view word = info.substr(0, end);
        if (word == "mermaid") return AstNode::with_value(NodeKind::Mermaid, code);
        std::optional<std::string_view> language;
        if (!word.empty()) language = arena_.copy(word);
        return AstNode::code_block(language, code);
      }
      case CMARK_NODE_HTML_BLOCK:
      case CMARK_NODE_HTML_INLINE:
        return AstNode::with_value(NodeKind::Html, keep(literal(n), marks::Meaning::AS_WRITTEN));
      case CMARK_NODE_PARAGRAPH: {
        NodeList kids = children(n, depth);
        // Display math alone in its paragraph is a block of its own.
        if (kids.size() == 1 && kids[0].kind() == NodeKind::Math && kids[0].display_mode()) return kids[0];
        return AstNode::container(NodeKind::Paragraph, kids);
      }
      case CMARK_NODE_HEADING: {
        NodeList kids = children(n, depth);
        auto level = static_cast<std::uint8_t>(cmark_node_get_heading_level(n));
        std::string text = extract_text_content(kids);
        std::string id = unique_id(heading_slug(text));
        AstNode h = AstNode::heading(level, arena_.copy(id), kids);
        toc_.push_back(ast::TocEntry{std::move(id), std::move(text), level});
        return h;
      }
      case CMARK_NODE_THEMATIC_BREAK: return AstNode::leaf(NodeKind::ThematicBreak);
      case CMARK_NODE_FOOTNOTE_DEFINITION:
        return AstNode::footnote_definition(keep(footnote_definition_label(n), marks::Meaning::AS_WRITTEN),
                                            children(n, depth));
      case CMARK_NODE_TEXT: {
        std::string_view lit = literal(n);
        // An undefined footnote reference comes back as text that the library cut out of the line
        // by columns; guard the answer against a character cut in two.
        if (footnotes_ && lit.find("[^") != std::string_view::npos && !valid_utf8(lit)) {
          return AstNode::with_value(NodeKind::Text, keep(to_valid_utf8(lit), marks::Meaning::AS_WRITTEN));
        }
        // Texts made from marks were turned back by the math extension; a mark left in a text comes
        // from text the library copied raw (an autolink, an undefined footnote reference).
        return AstNode::with_value(NodeKind::Text, keep(lit, marks::Meaning::AS_WRITTEN));
      }
      case CMARK_NODE_SOFTBREAK: return AstNode::leaf(NodeKind::SoftBreak);
      case CMARK_NODE_LINEBREAK: return AstNode::leaf(NodeKind::HardBreak);
      case CMARK_NODE_CODE: {
        if (math::is_text(n)) return AstNode::with_value(NodeKind::Text, arena_.copy(literal(n)));
        if (math::is_math(n)) return AstNode::math(math::is_display(n), arena_.copy(literal(n)));
        return AstNode::with_value(NodeKind::InlineCode, keep(literal(n), marks::Meaning::AS_WRITTEN));
      }
      case CMARK_NODE_EMPH:
        return AstNode::container(superscript::is_superscript(n) ? NodeKind::Superscript : NodeKind::Emphasis,
                                  children(n, depth));
      case CMARK_NODE_STRONG: return AstNode::container(NodeKind::Strong, children(n, depth));
      case CMARK_NODE_LINK: {
        std::string_view url = keep(cmark_node_get_url(n) ? cmark_node_get_url(n) : "", url_meaning(n));
        return AstNode::link(url, title(n), children(n, depth));
      }
      case CMARK_NODE_IMAGE: {
        std::string_view url = keep(cmark_node_get_url(n) ? cmark_node_get_url(n) : "", url_meaning(n));
        std::string alt;
        for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
          if (cmark_node_get_type(c) == CMARK_NODE_TEXT) {
            alt.append(literal(c));
          } else if (math::is_math(c)) {
            // A formula in the description stays in the alternative text as it was written.
            std::string_view delimiter = math::is_display(c) ? "$$" : "$";
            alt.append(delimiter).append(literal(c)).append(delimiter);
          }
        }
        return AstNode::image(url, keep(alt, marks::Meaning::AS_WRITTEN), title(n));
      }
      case CMARK_NODE_FOOTNOTE_REFERENCE:
        return AstNode::with_value(NodeKind::FootnoteReference,
                                   keep(footnote_reference_label(n), marks::Meaning::AS_WRITTEN));
      default: break;
    }
    if (type == CMARK_NODE_TABLE) {
      auto columns = cmark_gfm_extensions_get_table_columns(n);
      const std::uint8_t* raw = cmark_gfm_extensions_get_table_alignments(n);
      TableAlignment* aligns = arena_.alignments(columns);
      for (std::uint16_t i = 0; i < columns; ++i) {
        switch (raw ? raw[i] : 0) {
          case 'l': aligns[i] = TableAlignment::Left; break;
          case 'c': aligns[i] = TableAlignment::Center; break;
          case 'r': aligns[i] = TableAlignment::Right; break;
          default: aligns[i] = TableAlignment::None; break;
        }
      }
      return AstNode::table(ast::Span<TableAlignment>(aligns, columns), children(n, depth));
    }
    if (type == CMARK_NODE_TABLE_ROW) return AstNode::container(NodeKind::TableRow, children(n, depth));
    if (type == CMARK_NODE_TABLE_CELL) return AstNode::container(NodeKind::TableCell, children(n, depth));
    if (type == CMARK_NODE_STRIKETHROUGH) return AstNode::container(NodeKind::Strikethrough, children(n, depth));
    if (!has_children(n)) return AstNode::with_value(NodeKind::Text, std::string_view("", 0));
    return AstNode::container(NodeKind::Paragraph, children(n, depth));
  }

  NodeList children(cmark_node* n, int depth) {
    std::uint32_t count = 0;
    for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) ++count;
    AstNode* out = arena_.nodes(count);
    std::uint32_t i = 0;
    // Text pieces kept apart in the parser's tree (math::is_text) are joined with the texts around
    // them, in one buffer per run of pieces.
    std::string joined;
    std::uint32_t joined_at = count;
    auto flush = [&] {
      if (joined_at == count) return;
      out[joined_at] = AstNode::with_value(NodeKind::Text, arena_.copy(joined));
      joined_at = count;
    };
    for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
      // The autolink pass leaves an empty text node behind a link that ends its text.
      if (cmark_node_get_type(c) == CMARK_NODE_TEXT && literal(c).empty()) continue;
      AstNode node = convert(c, depth + 1);
      if (node.kind() == NodeKind::Text && i > 0 && out[i - 1].kind() == NodeKind::Text) {
        if (joined_at != i - 1) {
          joined.assign(out[i - 1].value());
          joined_at = i - 1;
        }
        joined.append(node.value());
        continue;
      }
      flush();
      out[i++] = node;
    }
    flush();
    return NodeList(out, i);
  }

  // The document's top-level blocks. Each block is freed as soon as it is converted, so the
  // parser's tree shrinks while ours grows. Footnote definitions (all at the end) stay until the
  // end: references inside them point at other definitions.
  NodeList top_level(cmark_node* root) {
    std::uint32_t count = 0;
    for (cmark_node* c = cmark_node_first_child(root); c; c = cmark_node_next(c)) ++count;
    AstNode* out = arena_.nodes(count);
    std::uint32_t i = 0;
    cmark_node* c = cmark_node_first_child(root);
    while (c) {
      cmark_node* next = cmark_node_next(c);
      out[i++] = convert(c, 1);
      if (cmark_node_get_type(c) != CMARK_NODE_FOOTNOTE_DEFINITION) cmark_node_free(c);
      c = next;
    }
    return NodeList(out, count);
  }

 private:
  std::optional<std::string_view> title(cmark_node* n) {
    const char* t = cmark_node_get_title(n);
    if (!t || !*t) return std::nullopt;
    return keep(t, marks::Meaning::ESCAPED);
  }

  // A copy of `s` in the arena, with its marks turned back into what they stand for.
  std::string_view keep(std::string_view s, marks::Meaning how) {
    if (!marked_ || !marks::contains(s)) return arena_.copy(s);
    scratch_.clear();
    marks::restore(s, how, scratch_);
    return arena_.copy(scratch_);
  }

  // Link destinations are read with their escapes resolved, except those of autolinks, whose text
  // the library copies raw (and so with its marks).
  marks::Meaning url_meaning(cmark_node* n) {
    if (!marked_) return marks::Meaning::ESCAPED;
    cmark_node* c = cmark_node_first_child(n);
    bool raw = c && cmark_node_get_type(c) == CMARK_NODE_TEXT && marks::contains(literal(c));
    return raw ? marks::Meaning::AS_WRITTEN : marks::Meaning::ESCAPED;
  }

  // Repeated slugs get "-1", "-2", ... in document order; a suffixed slug that another heading
  // already has as its own is suffixed further.
  std::string unique_id(std::string slug) {
    auto [it, fresh] = ids_.try_emplace(slug, 0);
    if (fresh) return slug;
    std::uint32_t& count = it->second;
    std::string candidate;
    do {
      candidate = slug + "-" + std::to_string(++count);
    } while (ids_.count(candidate));
    ids_.emplace(candidate, 0);
    return candidate;
  }

  Arena& arena_;
  std::vector<ast::TocEntry>& toc_;
  bool marked_;
  bool footnotes_;
  std::string scratch_;
  std::unordered_map<std::string, std::uint32_t> ids_;  // ids given, with the suffixes tried for each
};

// The autolink pass of this parser build reads a byte before a text node that begins like ":@"
// (outside its buffer when the text starts a paragraph). For texts that may hold such a node the
// parser gets an allocator that puts a zeroed header before every block, so that byte is ours and
// reads as 0, which ends the pass's backward scan. Other texts keep the plain allocator (the header
// costs 16 bytes per allocation).
constexpr std::size_t PAD = 16;

void* padded_calloc(std::size_t count, std::size_t size) {
  if (size && count > (SIZE_MAX - PAD) / size) std::abort();
  auto* p = static_cast<char*>(std::calloc(1, count * size + PAD));
  if (!p) std::abort();  // as the library's own allocator does
  return p + PAD;
}

void* padded_realloc(void* ptr, std::size_t size) {
  if (size > SIZE_MAX - PAD) std::abort();
  char* base = ptr ? static_cast<char*>(ptr) - PAD : nullptr;
  auto* p = static_cast<char*>(std::realloc(base, size + PAD));
  if (!p) std::abort();
  if (!base) std::memset(p, 0, PAD);
  return p + PAD;
}

void padded_free(void* ptr) {
  if (ptr) std::free(static_cast<char*>(ptr) - PAD);
}

cmark_mem* padded_mem() {
  static cmark_mem mem = {padded_calloc, padded_realloc, padded_free};
  return &mem;
}

cmark_node* run_parser(std::string_view body) {
  const Extensions& ext = extensions();
  bool pad = guards::may_read_before_text(body);
  std::lock_guard<std::mutex> lock(parse_mutex());
  math::begin_parse();
  int options = CMARK_OPT_FOOTNOTES | CMARK_OPT_SMART;
  cmark_parser* p = pad ? cmark_parser_new_with_mem(options, padded_mem()) : cmark_parser_new(options);
  cmark_parser_attach_syntax_extension(p, ext.table);
  cmark_parser_attach_syntax_extension(p, ext.strikethrough);
  cmark_parser_attach_syntax_extension(p, ext.autolink);
  cmark_parser_attach_syntax_extension(p, ext.tasklist);
  cmark_parser_attach_syntax_extension(p, ext.superscript);
  cmark_parser_attach_syntax_extension(p, ext.math);
  cmark_parser_feed(p, body.data(), body.size());
  cmark_node* root = cmark_parser_finish(p);
  cmark_parser_free(p);
  return root;
}

}  // namespace

AstNode convert_node(cmark_node* node, std::vector<ast::TocEntry>& toc, Arena& arena) {
  return Converter(arena, toc).convert(node, 0);
}

std::string extract_text_content(ast::NodeList nodes) {
  std::string out;
  // Iterative: only Emphasis, Strong, Strikethrough and Link are entered.
  std::vector<std::pair<ast::NodeList, std::uint32_t>> stack;
  stack.emplace_back(nodes, 0);
  while (!stack.empty()) {
    auto& [list, i] = stack.back();
    if (i == list.size()) {
      stack.pop_back();
      continue;
    }
    const AstNode& n = list[i++];
    switch (n.kind()) {
      case NodeKind::Text:
      case NodeKind::InlineCode: out.append(n.value()); break;
      case NodeKind::Emphasis:
      case NodeKind::Strong:
      case NodeKind::Strikethrough:
      case NodeKind::Link: stack.emplace_back(n.children(), 0); break;
      default: break;
    }
  }
  return out;
}

std::string heading_slug(std::string_view text) {
  std::string lower = unicode::to_lower(text);
  std::string out;
  out.reserve(lower.size());
  bool separator = true;
  std::size_t i = 0;
  while (i < lower.size()) {
    std::size_t start = i;
    char32_t c = unicode::next(lower, i);
    if (unicode::is_alphanumeric(c)) {
      out.append(lower, start, i - start);
      separator = false;
    } else if (!separator) {
      out.push_back('-');
      separator = true;
    }
  }
  if (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

vorn_lib::Result<ast::MarkdownDocument, ParseError> parse(std::string_view text) {
  if (text.size() > MAX_INPUT_BYTES || guards::estimate_nodes(text) > guards::MAX_ESTIMATED_NODES) {
    return vorn_lib::Err(ParseError{});
  }
  auto [frontmatter, body] = frontmatter::extract_frontmatter(text);

  // Characters the parser must not see: the backslash math delimiters, and the delimiters of shapes
  // that would make it quadratic (the tables over the budget among them).
  std::vector<std::size_t> hidden = guards::tables_to_hide(body);
  std::vector<std::size_t> hostile = guards::hostile_delimiters(body);
  if (!hostile.empty()) {
    std::vector<std::size_t> both;
    both.reserve(hidden.size() + hostile.size());
    std::merge(hidden.begin(), hidden.end(), hostile.begin(), hostile.end(), std::back_inserter(both));
    hidden.swap(both);
  }
  bool marked = false;
  std::string prepared = marks::prepare(body, hidden, marked);
  std::string_view source = marked ? std::string_view(prepared) : body;
  bool footnotes = source.find("[^") != std::string_view::npos;

  cmark_node* root = run_parser(source);
  std::string().swap(prepared);

  auto arena = std::make_shared<Arena>();
  ast::MarkdownDocument doc;
  doc.frontmatter = std::move(frontmatter);
  Converter conv(*arena, doc.toc, marked, footnotes);
  doc.content = conv.top_level(root);
  cmark_node_free(root);
  // The parser's tree of a large text leaves most of the heap free but still mapped; give it
  // back before the answer is written, or the JSON would come on top of it.
  if (text.size() >= TRIM_AFTER_BYTES) malloc_trim(0);

  collect_stats(doc.content, doc.stats);
  doc.stats.reading_time_mins = reading_time_mins(doc.stats.word_count);
  doc.storage = std::move(arena);
  return doc;
}

}  // namespace vorn_lib::markdown::parser
