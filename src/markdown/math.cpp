// TeX math: the delimiter rewrite before parsing, and the paragraph and text math rules.
//
// Everything here scans bytes. Every test looks at ASCII characters ('$', '\', '(', ')', digits,
// space, tab, line feed), and no byte of a multi-byte UTF-8 character is ASCII, so positions found
// on bytes are exactly the character positions the rules speak of.
#include <cstring>

#include "markdown/parser.h"
#include "markdown/unicode.h"

namespace vorn_lib::markdown::parser {

using ast::AstNode;
using ast::NodeKind;
using ast::NodeList;

namespace {

constexpr std::size_t NONE = std::string_view::npos;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_math_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::size_t find_pair(std::string_view s, std::size_t from, char a, char b) {
  while (from + 1 < s.size()) {
    const void* hit = std::memchr(s.data() + from, a, s.size() - 1 - from);
    if (!hit) return NONE;
    std::size_t k = static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
    if (s[k + 1] == b) return k;
    from = k + 1;
  }
  return NONE;
}

bool has_math_marker(std::string_view s) {
  return s.find('$') != NONE || find_pair(s, 0, '\\', '(') != NONE;
}

// Remembers the answer of "first position >= x where pred holds" for queries whose x never
// decreases, so that repeated failed openers do not rescan the rest of the text (which would make
// a line of unmatched dollar signs quadratic).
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

NodeList to_list(std::vector<AstNode>& nodes, ast::Arena& arena) {
  AstNode* out = arena.nodes(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) out[i] = nodes[i];
  return NodeList(out, static_cast<std::uint32_t>(nodes.size()));
}

}  // namespace

std::string rewrite_tex_delimiters(std::string_view text) {
  // Step 1: "(?s)\\\[(.*?)\\\]" -> "$$\1$$". When no closer follows an opener, none follows any
  // later opener either, so the scan ends there.
  std::string first;
  std::string_view step1 = text;
  if (find_pair(text, 0, '\\', '[') != NONE) {
    first.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
      std::size_t open = find_pair(text, pos, '\\', '[');
      if (open == NONE) break;
      std::size_t close = find_pair(text, open + 2, '\\', ']');
      if (close == NONE) break;
      first.append(text, pos, open - pos);
      first.append("$$");
      first.append(text, open + 2, close - open - 2);
      first.append("$$");
      pos = close + 2;
    }
    first.append(text, pos, NONE);
    step1 = first;
  }
  // Step 2: "\\\((.*?)\\\)" -> "$\1$", the pair on one line.
  if (find_pair(step1, 0, '\\', '(') == NONE) return std::string(step1);
  std::string out;
  out.reserve(step1.size());
  Forward closer, line_end;
  std::size_t pos = 0;    // copied up to here
  std::size_t from = 0;   // next opener search
  while (true) {
    std::size_t open = find_pair(step1, from, '\\', '(');
    if (open == NONE) break;
    std::size_t close = closer.get(open + 2, [&](std::size_t x) { return find_pair(step1, x, '\\', ')'); });
    if (close == NONE) break;
    std::size_t lf = line_end.get(open + 2, [&](std::size_t x) { return step1.find('\n', x); });
    if (lf != NONE && lf < close) {
      from = open + 1;
      continue;
    }
    out.append(step1, pos, open - pos);
    out.push_back('$');
    out.append(step1, open + 2, close - open - 2);
    out.push_back('$');
    pos = from = close + 2;
  }
  out.append(step1, pos, NONE);
  return out;
}

std::optional<std::vector<AstNode>> process_inline_math(std::string_view text, ast::Arena& arena) {
  if (!has_math_marker(text)) return std::nullopt;
  const std::string_view c = text;
  const std::size_t n = c.size();
  std::vector<AstNode> out;
  std::size_t pending = 0;
  std::size_t scan = 0;

  Forward dollar_opener, paren_opener, paren_closer, display_closer, inline_closer;
  auto find_dollar_opener = [&](std::size_t x) {
    while (x < n) {
      const void* hit = std::memchr(c.data() + x, '$', n - x);
      if (!hit) return NONE;
      std::size_t d = static_cast<std::size_t>(static_cast<const char*>(hit) - c.data());
      if (d == n - 1 || (!is_digit(c[d + 1]) && !is_math_space(c[d + 1]))) return d;
      x = d + 1;
    }
    return NONE;
  };
  // A dollar sign that ends the closer search of an inline opener: not followed by a digit and not
  // after white space. Whether it closes or fails depends on the character after it.
  auto find_decisive_dollar = [&](std::size_t x) {
    while (x < n) {
      const void* hit = std::memchr(c.data() + x, '$', n - x);
      if (!hit) return NONE;
      std::size_t m = static_cast<std::size_t>(static_cast<const char*>(hit) - c.data());
      bool digit_after = m + 1 < n && is_digit(c[m + 1]);
      if (!digit_after && !is_math_space(c[m - 1])) return m;
      x = m + 1;
    }
    return NONE;
  };

  auto emit = [&](std::size_t opener, std::string_view content, bool display) {
    if (opener > pending) out.push_back(AstNode::with_value(NodeKind::Text, arena.copy(c.substr(pending, opener - pending))));
    if (!content.empty()) {
      std::string_view value = display ? unicode::trim(content) : content;
      out.push_back(AstNode::math(display, arena.copy(value)));
    }
  };

  while (scan < n) {
    std::size_t d = dollar_opener.get(scan, find_dollar_opener);
    std::size_t p = scan + 1 < n ? paren_opener.get(scan, [&](std::size_t x) { return find_pair(c, x, '\\', '('); })
                                 : NONE;
    if (p != NONE && (d == NONE || p < d)) {
      std::size_t q = p + 3 >= n ? NONE
                                 : paren_closer.get(p + 2, [&](std::size_t x) { return find_pair(c, x, '\\', ')'); });
      if (q == NONE) {
        scan = p + 2;
        continue;
      }
      emit(p, c.substr(p + 2, q - p - 2), false);
      pending = scan = q + 2;
    } else if (d != NONE && d + 1 < n && c[d + 1] == '$') {
      std::size_t q = d + 3 >= n ? NONE
                                 : display_closer.get(d + 2, [&](std::size_t x) { return find_pair(c, x, '$', '$'); });
      if (q == NONE) {
        scan = d + 2;
        continue;
      }
      emit(d, c.substr(d + 2, q - d - 2), true);
      pending = scan = q + 2;
    } else if (d != NONE) {
      std::size_t m = inline_closer.get(d + 1, find_decisive_dollar);
      if (m == NONE || (m + 1 < n && c[m + 1] == '$')) {
        scan = d + 1;
        continue;
      }
      emit(d, c.substr(d + 1, m - d - 1), false);
      pending = scan = m + 1;
    } else {
      break;
    }
  }
  if (pending < n) out.push_back(AstNode::with_value(NodeKind::Text, arena.copy(c.substr(pending))));
  if (out.empty() || (out.size() == 1 && out[0].kind() == NodeKind::Text)) return std::nullopt;
  return out;
}

std::optional<AstNode> paragraph_math(std::string_view raw, ast::Arena& arena) {
  std::string_view t = unicode::trim(raw);
  if (t.size() >= 5 && t.substr(0, 2) == "$$" && t.substr(t.size() - 2) == "$$") {
    return AstNode::math(true, arena.copy(unicode::trim(t.substr(2, t.size() - 4))));
  }
  auto list = process_inline_math(raw, arena);
  if (!list) return std::nullopt;
  if (list->size() == 1 && (*list)[0].kind() == NodeKind::Math && (*list)[0].display_mode()) return (*list)[0];
  return AstNode::container(NodeKind::Paragraph, to_list(*list, arena));
}

std::optional<AstNode> text_math(std::string_view literal, ast::Arena& arena) {
  auto list = process_inline_math(literal, arena);
  if (!list) return std::nullopt;
  if (list->size() == 1) return (*list)[0];
  return AstNode::container(NodeKind::Paragraph, to_list(*list, arena));
}

}  // namespace vorn_lib::markdown::parser
