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

namespace vorn_lib::markdown::superscript {

namespace {

cmark_node* match(cmark_syntax_extension* self, cmark_parser* parser, cmark_node* parent, unsigned char character,
                  cmark_inline_parser* inline_parser) {
  (void)parser;
  if (character != '^') return nullptr;
  // "[^" opens a footnote reference; the footnote code reads the text right after the bracket and
  // frees the nodes inside it, so a delimiter there would point at freed memory.
  int offset = cmark_inline_parser_get_offset(inline_parser);
  if (offset > 0 && cmark_inline_parser_peek_at(inline_parser, offset - 1) == '[' &&
      cmark_inline_parser_in_bracket(inline_parser, 0)) {
    return nullptr;
  }
  int left_flanking = 0, right_flanking = 0, punct_before = 0, punct_after = 0;
  int delims = cmark_inline_parser_scan_delimiters(inline_parser, 0x7fffffff, '^', &left_flanking, &right_flanking,
                                                   &punct_before, &punct_after);
  // The run's text node comes from the parser's own allocator, like every other node of the tree:
  // the library frees and merges nodes with the allocator of the tree they sit in.
#if VORN_HAVE_NODE_RECORD
  static const bool same_release = cmark_version() == CMARK_GFM_VERSION;
  cmark_node* res = same_release ? cmark_node_new_with_mem(CMARK_NODE_TEXT, cmark_node_mem(parent))
                                 : cmark_node_new(CMARK_NODE_TEXT);
#else
  (void)parent;
  cmark_node* res = cmark_node_new(CMARK_NODE_TEXT);
#endif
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
