// TeX math: the inline extension that takes "$", "$$" and the marked backslash delimiters.
//
// Every test looks at ASCII characters ('$', '\', digits, space, tab, line feed) or at marks, and no
// byte of a multi-byte UTF-8 character is ASCII, so positions found on bytes are character
// positions.
#include "markdown/math.h"

#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cmark-gfm_version.h>
#include <cmark-gfm/chunk.h>

// The node record (for the allocator of the tree) belongs to this exact release of the library.
#if CMARK_GFM_VERSION == ((0 << 24) | (29 << 16) | (0 << 8) | 6)
#include <cmark-gfm/node.h>
#define VORN_HAVE_NODE_RECORD 1
#else
#define VORN_HAVE_NODE_RECORD 0
#endif

#include <cstring>
#include <string>
#include <string_view>

#include "markdown/marks.h"
#include "markdown/unicode.h"

namespace vorn_lib::markdown::math {

namespace {

constexpr std::size_t NONE = std::string_view::npos;

// The user data of display math nodes, and of text pieces.
char DISPLAY_TAG;
char TEXT_TAG;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_math_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Remembers the answer of "first position >= x where a test holds" for queries whose x never
// decreases, so that repeated failed openers do not rescan the rest of the paragraph (a line of
// unmatched dollar signs would be quadratic).
class Forward {
 public:
  template <typename Find>
  std::size_t get(std::size_t x, Find find) {
    if (valid_ && from_ <= x && (at_ == NONE || at_ >= x)) return at_;
    valid_ = true;
    from_ = x;
    at_ = find(x);
    return at_;
  }

 private:
  bool valid_ = false;
  std::size_t from_ = 0;
  std::size_t at_ = NONE;
};

// The searches of one inline subject (a paragraph, heading or table cell). Parses are serialised
// (parser.cpp), and every parse starts with fresh searches, so one set serves.
struct Searches {
  const void* parent = nullptr;
  const unsigned char* data = nullptr;
  int len = -1;
  Forward inline_closer, display_closer, paren_closer, bracket_closer, line_end, link_end;
};

Searches& searches_for(cmark_node* parent, const cmark_chunk* chunk) {
  static Searches s;
  if (s.parent != parent || s.data != chunk->data || s.len != chunk->len) {
    s = Searches{};
    s.parent = parent;
    s.data = chunk->data;
    s.len = chunk->len;
  }
  return s;
}

// Whether the character at `i` follows an odd run of backslashes (it is escaped).
bool escaped(std::string_view c, std::size_t i) {
  std::size_t k = i;
  while (k > 0 && c[k - 1] == '\\') --k;
  return (i - k) % 2 == 1;
}

std::size_t find_byte(std::string_view s, std::size_t from, char b) {
  if (from >= s.size()) return NONE;
  const void* hit = std::memchr(s.data() + from, b, s.size() - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : NONE;
}

std::size_t find_mark(std::string_view s, std::size_t from, int code) {
  std::size_t i = from < s.size() && marks::code_at(s.substr(from)) >= 0 ? from : marks::find(s, from);
  for (; i != NONE; i = marks::find(s, i + 1)) {
    if (marks::code_at(s.substr(i)) == code) return i;
  }
  return NONE;
}

cmark_node* new_node(cmark_node_type type, cmark_node* parent) {
  // Nodes come from the parser's own allocator, like every other node of the tree: the library
  // frees and merges nodes with the allocator of the tree they sit in.
#if VORN_HAVE_NODE_RECORD
  static const bool same_release = cmark_version() == CMARK_GFM_VERSION;
  if (same_release) return cmark_node_new_with_mem(type, cmark_node_mem(parent));
#endif
  (void)parent;
  return cmark_node_new(type);
}

cmark_node* text_node(cmark_node* parent, std::string_view text) {
  cmark_node* n = new_node(CMARK_NODE_TEXT, parent);
  cmark_node_set_literal(n, std::string(text).c_str());
  return n;
}

cmark_node* math_node(cmark_syntax_extension* self, cmark_node* parent, std::string_view content, bool display) {
  std::string value;
  if (marks::contains(content)) marks::restore(content, marks::Meaning::AS_WRITTEN, value);
  else value.assign(content);
  std::string_view v = value;
  if (display) v = unicode::trim(v);
  cmark_node* n = new_node(CMARK_NODE_CODE, parent);
  cmark_node_set_literal(n, std::string(v).c_str());
  cmark_node_set_syntax_extension(n, self);
  if (display) cmark_node_set_user_data(n, &DISPLAY_TAG);
  return n;
}

// Consumes `len` bytes and answers `node`.
cmark_node* take(cmark_inline_parser* ip, int offset, std::size_t len, cmark_node* node) {
  cmark_inline_parser_set_offset(ip, offset + static_cast<int>(len));
  return node;
}

cmark_node* match(cmark_syntax_extension* self, cmark_parser* parser, cmark_node* parent, unsigned char character,
                  cmark_inline_parser* ip) {
  (void)parser;
  if (character != '$' && character != marks::OPEN) return nullptr;
  cmark_chunk* chunk = cmark_inline_parser_get_chunk(ip);
  const std::string_view c(reinterpret_cast<const char*>(chunk->data), static_cast<std::size_t>(chunk->len));
  const int offset = cmark_inline_parser_get_offset(ip);
  const auto o = static_cast<std::size_t>(offset);
  const std::size_t n = c.size();
  Searches& s = searches_for(parent, chunk);

  // Inside a link's text a span must not run past the text's end: "[$x](a) and [$y](b)".
  const bool in_link_text = cmark_inline_parser_in_bracket(ip, 0) || cmark_inline_parser_in_bracket(ip, 1);
  auto leaves_link_text = [&](std::size_t from, std::size_t closer) {
    if (!in_link_text) return false;
    std::size_t e = s.link_end.get(from, [&](std::size_t x) {
      for (std::size_t p = find_byte(c, x, ']'); p != NONE; p = find_byte(c, p + 1, ']')) {
        if (p + 1 < n && (c[p + 1] == '(' || c[p + 1] == '[')) return p;
      }
      return NONE;
    });
    return e != NONE && e < closer;
  };

  if (character == marks::OPEN) {
    int code = marks::code_at(c.substr(o));
    if (code < 0) return nullptr;
    if (code == marks::OPEN_PAREN || code == marks::OPEN_BRACKET) {
      const bool display = code == marks::OPEN_BRACKET;
      const std::size_t from = o + marks::MARK_BYTES;
      std::size_t q = display ? s.bracket_closer.get(from, [&](std::size_t x) { return find_mark(c, x, marks::CLOSE_BRACKET); })
                              : s.paren_closer.get(from, [&](std::size_t x) { return find_mark(c, x, marks::CLOSE_PAREN); });
      if (q != NONE && !display) {
        // "\(...\)" lies on one line.
        std::size_t lf = s.line_end.get(from, [&](std::size_t x) { return find_byte(c, x, '\n'); });
        if (lf != NONE && lf < q) q = NONE;
      }
      if (q == NONE || leaves_link_text(from, q)) {
        return take(ip, offset, marks::MARK_BYTES, text_node(parent, marks::meaning(code, marks::Meaning::ESCAPED, {})));
      }
      std::size_t end = q + marks::MARK_BYTES;
      if (q == from) {
        // An empty pair is no math; it reads as the two characters it stands for.
        return take(ip, offset, end - o, text_node(parent, display ? "[]" : "()"));
      }
      return take(ip, offset, end - o, math_node(self, parent, c.substr(from, q - from), display));
    }
    if (code == marks::CARET && o > 0 && c[o - 1] == '[' && cmark_inline_parser_in_bracket(ip, 0)) {
      // The footnote code takes any text that starts with a caret right after "[" for a
      // reference, and an escaped caret never starts one: an empty text first (taken without moving
      // on; the second call at the same place gives the caret) keeps the bracket text whole.
      static struct {
        cmark_inline_parser* parser;
        cmark_node* parent;
        int offset;
      } held{nullptr, nullptr, -1};
      if (held.parser != ip || held.parent != parent || held.offset != offset) {
        held = {ip, parent, offset};
        return text_node(parent, "");
      }
      held = {nullptr, nullptr, -1};
    }
    if (code == marks::LITERAL) {
      // Stays marked: the converter turns every mark of a text back, and this one into its character.
      std::string_view both = c.substr(o, marks::MARK_BYTES + marks::LITERAL_BYTES);
      return take(ip, offset, both.size(), text_node(parent, both));
    }
    std::string_view text = marks::meaning(code, marks::Meaning::ESCAPED, {});
    if (text == "@") {
      // The autolink pass runs over the joined texts after the parse, and "@" is what it looks for.
      cmark_node* piece = new_node(CMARK_NODE_CODE, parent);
      cmark_node_set_literal(piece, "@");
      cmark_node_set_syntax_extension(piece, self);
      cmark_node_set_user_data(piece, &TEXT_TAG);
      return take(ip, offset, marks::MARK_BYTES, piece);
    }
    return take(ip, offset, marks::MARK_BYTES, text_node(parent, text));
  }

  // A dollar sign followed by a digit or white space never opens, nor does the last character.
  if (o + 1 >= n || is_digit(c[o + 1]) || is_math_space(c[o + 1])) return nullptr;

  if (c[o + 1] == '$') {
    // Display math: up to the next pair of unescaped dollar signs, whatever surrounds it.
    std::size_t q = o + 3 >= n ? NONE : s.display_closer.get(o + 2, [&](std::size_t x) {
      for (std::size_t p = find_byte(c, x, '$'); p != NONE; p = find_byte(c, p + 1, '$')) {
        if (p + 1 < n && c[p + 1] == '$' && !escaped(c, p)) return p;
      }
      return NONE;
    });
    if (q == NONE || leaves_link_text(o + 2, q)) return take(ip, offset, 2, text_node(parent, "$$"));
    if (q == o + 2) return take(ip, offset, 4, text_node(parent, "$$$$"));
    return take(ip, offset, q + 2 - o, math_node(self, parent, c.substr(o + 2, q - o - 2), true));
  }

  // Inline math: the first unescaped dollar sign that is neither followed by a digit nor after
  // white space decides. It closes, unless another dollar sign follows it: then this opener fails.
  std::size_t m = s.inline_closer.get(o + 1, [&](std::size_t x) {
    for (std::size_t p = find_byte(c, x, '$'); p != NONE; p = find_byte(c, p + 1, '$')) {
      if (p + 1 < n && is_digit(c[p + 1])) continue;
      if (is_math_space(c[p - 1]) || escaped(c, p)) continue;
      return p;
    }
    return NONE;
  });
  if (m == NONE || (m + 1 < n && c[m + 1] == '$') || leaves_link_text(o + 1, m)) return nullptr;
  return take(ip, offset, m + 1 - o, math_node(self, parent, c.substr(o + 1, m - o - 1), false));
}

cmark_syntax_extension* create() {
  cmark_syntax_extension* ext = cmark_syntax_extension_new("vorn-math");
  cmark_mem* mem = cmark_get_default_mem_allocator();
  cmark_llist* chars = cmark_llist_append(mem, nullptr, reinterpret_cast<void*>('$'));
  chars = cmark_llist_append(mem, chars, reinterpret_cast<void*>(static_cast<unsigned long>(marks::OPEN)));
  cmark_syntax_extension_set_special_inline_chars(ext, chars);
  cmark_syntax_extension_set_match_inline_func(ext, match);
  return ext;
}

}  // namespace

cmark_syntax_extension* extension() {
  static cmark_syntax_extension* ext = create();
  return ext;
}

void begin_parse() {
  // Forget the searches of the last parse: its nodes (the keys) are gone.
  cmark_chunk none{nullptr, 0, 0};
  searches_for(nullptr, &none);
}

bool is_math(cmark_node* node) {
  return cmark_node_get_type(node) == CMARK_NODE_CODE && cmark_node_get_syntax_extension(node) == extension() &&
         cmark_node_get_user_data(node) != &TEXT_TAG;
}

bool is_text(cmark_node* node) {
  return cmark_node_get_type(node) == CMARK_NODE_CODE && cmark_node_get_syntax_extension(node) == extension() &&
         cmark_node_get_user_data(node) == &TEXT_TAG;
}

bool is_display(cmark_node* node) { return cmark_node_get_user_data(node) == &DISPLAY_TAG; }

}  // namespace vorn_lib::markdown::math
