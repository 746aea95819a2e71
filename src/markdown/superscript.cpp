#include "markdown/superscript.h"

#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cmark-gfm_version.h>

// The node record (for the allocator of the tree) belongs to this exact release of the library.
#if CMARK_GFM_VERSION == ((0 << 24) | (29 << 16) | (0 << 8) | 6)
#include <cmark-gfm/node.h>
#define VORN_HAVE_NODE_RECORD 1
#else
#define VORN_HAVE_NODE_RECORD 0
#endif

#include <string>

#include <cmark-gfm/chunk.h>

namespace vorn_lib::markdown::superscript {

namespace {

// The run's text node comes from the parser's own allocator, like every other node of the tree:
// the library frees and merges nodes with the allocator of the tree they sit in.
cmark_node* new_text(cmark_node* parent) {
#if VORN_HAVE_NODE_RECORD
  static const bool same_release = cmark_version() == CMARK_GFM_VERSION;
  if (same_release) return cmark_node_new_with_mem(CMARK_NODE_TEXT, cmark_node_mem(parent));
#endif
  (void)parent;
  return cmark_node_new(CMARK_NODE_TEXT);
}

// Whether the caret at `caret` starts a plain footnote label: a run of characters up to a "]" on
// the same line, none of them white space or able to start other syntax ("[", "`", "$", "\", "<",
// "{" of a mark). Only then does the first "]" surely close the bracket on this line.
bool plain_label_follows(const cmark_chunk* chunk, int caret) {
  for (int i = caret + 1; i < chunk->len; ++i) {
    switch (chunk->data[i]) {
      case ']': return i > caret + 1;
      case ' ': case '\t': case '\n': case '\r': case '\v': case '\f':
      case '[': case '`': case '$': case '\\': case '<': case '{': return false;
      default: break;
    }
  }
  return false;
}

cmark_node* match(cmark_syntax_extension* self, cmark_parser* parser, cmark_node* parent, unsigned char character,
                  cmark_inline_parser* inline_parser) {
  (void)parser;
  if (character != '^') return nullptr;
  // "[^" opens a footnote reference; the footnote code reads the text right after the bracket and
  // frees the nodes inside it, so a delimiter there would point at freed memory.
  int offset = cmark_inline_parser_get_offset(inline_parser);
  if (offset > 0 && cmark_inline_parser_peek_at(inline_parser, offset - 1) == '[' &&
      cmark_inline_parser_in_bracket(inline_parser, 0)) {
    // The footnote code measures the reference's text by columns, which fails once the brackets
    // are on different lines: "[^a-z" and "A-Z]" on two lines lost the text between them, or cut
    // a character in two. A label never holds white space, so only a plain label can be a
    // reference. The footnote code looks only when the node right after the bracket is a text that
    // starts with the caret: for anything else an empty text there (taken without moving on; the
    // second call at the same place lets the caret through) keeps the whole bracket text.
    static struct {
      cmark_inline_parser* parser;
      cmark_node* parent;
      int offset;
    } held{nullptr, nullptr, -1};
    if (held.parser == inline_parser && held.parent == parent && held.offset == offset) {
      held = {nullptr, nullptr, -1};
      return nullptr;
    }
    if (!plain_label_follows(cmark_inline_parser_get_chunk(inline_parser), offset)) {
      held = {inline_parser, parent, offset};
      cmark_node* empty = new_text(parent);
      cmark_node_set_literal(empty, "");
      return empty;
    }
    return nullptr;
  }
  int left_flanking = 0, right_flanking = 0, punct_before = 0, punct_after = 0;
  int delims = cmark_inline_parser_scan_delimiters(inline_parser, 0x7fffffff, '^', &left_flanking, &right_flanking,
                                                   &punct_before, &punct_after);
  cmark_node* res = new_text(parent);
  // The text of the run, as written.
  char small[8];
  if (delims <= 7) {
    for (int i = 0; i < delims; ++i) small[i] = '^';
    small[delims] = '\0';
    cmark_node_set_literal(res, small);
  } else {
    std::string buf(static_cast<std::size_t>(delims), '^');
    cmark_node_set_literal(res, buf.c_str());
  }
  if (left_flanking || right_flanking) {
    cmark_inline_parser_push_delimiter(inline_parser, '^', left_flanking, right_flanking, res);
  }
  (void)self;
  return res;
}

delimiter* insert(cmark_syntax_extension* self, cmark_parser* parser, cmark_inline_parser* inline_parser,
                  delimiter* opener, delimiter* closer) {
  (void)parser;
  delimiter* res = closer->next;
  cmark_node* sup = opener->inl_text;
  // Runs pair only with runs of the same length, like strikethrough's tildes.
  if (opener->length == closer->length && cmark_node_set_type(sup, CMARK_NODE_EMPH)) {
    cmark_node_set_syntax_extension(sup, self);
    cmark_node* tmp = cmark_node_next(opener->inl_text);
    while (tmp && tmp != closer->inl_text) {
      cmark_node* next = cmark_node_next(tmp);
      cmark_node_append_child(sup, tmp);
      tmp = next;
    }
    cmark_node_free(closer->inl_text);
  }
  delimiter* d = closer;
  while (d != nullptr && d != opener) {
    delimiter* prev = d->previous;
    cmark_inline_parser_remove_delimiter(inline_parser, d);
    d = prev;
  }
  cmark_inline_parser_remove_delimiter(inline_parser, opener);
  return res;
}

cmark_syntax_extension* create() {
  cmark_syntax_extension* ext = cmark_syntax_extension_new("superscript");
  cmark_llist* chars = cmark_llist_append(cmark_get_default_mem_allocator(), nullptr, reinterpret_cast<void*>('^'));
  cmark_syntax_extension_set_special_inline_chars(ext, chars);
  cmark_syntax_extension_set_match_inline_func(ext, match);
  cmark_syntax_extension_set_inline_from_delim_func(ext, insert);
  // Not emphasis-like: the parser would then skip '^' when it looks at the character before a
  // quote, and smart quotes after a caret would curl the wrong way.
  cmark_syntax_extension_set_emphasis(ext, 0);
  return ext;
}

}  // namespace

cmark_syntax_extension* extension() {
  static cmark_syntax_extension* ext = create();
  return ext;
}

bool is_superscript(cmark_node* node) {
  return cmark_node_get_type(node) == CMARK_NODE_EMPH && cmark_node_get_syntax_extension(node) == extension();
}

}  // namespace vorn_lib::markdown::superscript
