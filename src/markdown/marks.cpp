/*
 * Replaces selected characters of a text with six-byte marks before parsing, and turns marks back
 * into characters afterwards. prepare() makes one forward pass over the body and copies the
 * unchanged stretches between marks, so a body without any such character costs only a few
 * searches and no copy. restore() walks its input from mark to mark and asks meaning() what each
 * one stands for. Both directions depend on the layout that code_at() recognises, so put_mark()
 * and code_at() have to change together.
 */
#include "markdown/marks.h"

#include <algorithm>
#include <cstring>

namespace vorn_lib::markdown::marks {

namespace {

constexpr std::size_t NONE = std::string_view::npos;

bool is_ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// U+F0000 to U+F003F: the marks' own range (only sixteen are used; the rest is kept free).
bool in_range(std::string_view s, std::size_t i) {
  // The caller has already found the lead byte at `i`; only the three bytes after it are tested
  // here, and a sequence cut off by the end of the text does not count.
  return i + 3 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xB0 &&
         static_cast<unsigned char>(s[i + 2]) == 0x80 && (static_cast<unsigned char>(s[i + 3]) & 0xC0) == 0x80;
}

std::size_t find_byte(std::string_view s, std::size_t from, char c) {
  // Keeps `s.size() - from` from wrapping around when a search resumes at or past the end.
  if (from >= s.size()) return NONE;
  const void* hit = std::memchr(s.data() + from, c, s.size() - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : NONE;
}

void put_mark(std::string& out, int code) {
  out.push_back(OPEN);
  out.push_back(static_cast<char>(INNER));
  out.push_back(static_cast<char>(0xB0));
  out.push_back(static_cast<char>(0x80));
  // The code sits in the low four bits of the last byte, so it must stay below 16 for code_at() to
  // read it back.
  out.push_back(static_cast<char>(0x80 | code));
  out.push_back('}');
}

}  // namespace

// Searches for the second byte of a mark, which is rarer in text than "{". Starting at `from + 1`
// means the "{" at `i - 1` is never before `from`.
std::size_t find(std::string_view s, std::size_t from) {
  for (std::size_t i = find_byte(s, from + 1, static_cast<char>(INNER)); i != NONE;
       i = find_byte(s, i + 1, static_cast<char>(INNER))) {
    if (code_at(s.substr(i - 1)) >= 0) return i - 1;
  }
  return NONE;
}

bool contains(std::string_view s) { return find(s, 0) != NONE || (!s.empty() && code_at(s) >= 0); }

std::string prepare(std::string_view body, const std::vector<std::size_t>& hidden, bool& marked) {
  std::string out;
  marked = false;
  std::size_t copied = 0;  // body[0, copied) is in `out` (once anything was marked)
  // Copies the text pending before `at`, writes the mark and skips `len` bytes of the body: 2 for
  // a backslash pair, 1 for a hidden character, 0 for a pure insertion. `at` must not be less than
  // `copied`.
  auto mark = [&](std::size_t at, std::size_t len, int code) {
    if (!marked) {
      out.reserve(body.size() + body.size() / 16 + 64);
      marked = true;
    }
    out.append(body, copied, at - copied);
    put_mark(out, code);
    copied = at + len;
  };
  std::size_t next_hidden = 0;
  std::size_t backslash = find_byte(body, 0, '\\');
  std::size_t lead = find_byte(body, 0, static_cast<char>(INNER));
  std::size_t amp = find_byte(body, 0, '&');
  while (true) {
    std::size_t h = next_hidden < hidden.size() ? hidden[next_hidden] : NONE;
    // Four cursors are merged in order of position; an exhausted one holds NONE, the largest
    // value, so it never wins until all are done.
    std::size_t at = std::min({backslash, lead, h, amp});
    if (at == NONE) break;
    if (at == amp) {
      // With length 0 the "&" itself is still copied: "[&amp;" becomes "[", the mark, then
      // "&amp;".
      if (at > 0 && body[at - 1] == '[' && at >= copied) mark(at, 0, EMPTY);
      amp = find_byte(body, at + 1, '&');
      continue;
    }
    if (at == h) {
      ++next_hidden;
      if (h < copied) continue;  // inside a pair already taken
      // The index in HIDDEN_CHARS gives the code: "~" is at 2 and gets 6, "@" at 5 gets 9, just
      // below CARET.
      std::size_t k = HIDDEN_CHARS.find(body[h]);
      if (k != NONE) mark(h, 1, static_cast<int>(HIDDEN + k));
      continue;
    }
    if (at == backslash) {
      std::size_t next = at + 1;
      if (at + 1 < body.size()) {
        char c = body[at + 1];
        int code = c == '(' ? OPEN_PAREN : c == ')' ? CLOSE_PAREN : c == '[' ? OPEN_BRACKET : c == ']' ? CLOSE_BRACKET
                   : c == '^' ? CARET : -1;
        if (code >= 0) {
          mark(at, 2, code);
          next = at + 2;
        } else if (is_ascii_punct(c)) {
          next = at + 2;  // an escaped character: "\\(" is a backslash and a parenthesis
        }
      }
      // Hidden characters inside the pair just taken stay as they are.
      while (next_hidden < hidden.size() && hidden[next_hidden] < next) ++next_hidden;
      backslash = find_byte(body, next, '\\');
      continue;
    }
    // A character of the marks' own range is kept as a literal.
    if (in_range(body, at)) {
      if (!marked) {
        out.reserve(body.size() + body.size() / 16 + 64);
        marked = true;
      }
      // The character stays in the output behind its mark, so input that already spells out a mark
      // is not mistaken for one by restore().
      out.append(body, copied, at - copied);
      put_mark(out, LITERAL);
      out.append(body, at, LITERAL_BYTES);
      copied = at + LITERAL_BYTES;
      lead = find_byte(body, copied, static_cast<char>(INNER));
      if (backslash != NONE && backslash < copied) backslash = find_byte(body, copied, '\\');
    } else {
      lead = find_byte(body, at + 1, static_cast<char>(INNER));
    }
  }
  if (marked) out.append(body, copied, NONE);
  return out;
}

// The view returned for LITERAL points into `literal`, so it lives only as long as the caller's
// text.
std::string_view meaning(int code, Meaning how, std::string_view literal) {
  bool as_written = how == Meaning::AS_WRITTEN;
  switch (code) {
    case OPEN_PAREN: return as_written ? "\\(" : "(";
    case CLOSE_PAREN: return as_written ? "\\)" : ")";
    case OPEN_BRACKET: return as_written ? "\\[" : "[";
    case CLOSE_BRACKET: return as_written ? "\\]" : "]";
    case CARET: return as_written ? "\\^" : "^";
    case EMPTY: return "";
    case LITERAL: return literal.substr(0, LITERAL_BYTES);
    default: break;
  }
  if (code >= HIDDEN && code < HIDDEN + static_cast<int>(HIDDEN_CHARS.size())) return HIDDEN_CHARS.substr(code - HIDDEN, 1);
  return {};
}

void restore(std::string_view s, Meaning how, std::string& out) {
  std::size_t copied = 0;
  std::size_t i = code_at(s) >= 0 ? 0 : find(s, 0);
  while (i != NONE) {
    int code = code_at(s.substr(i));
    out.append(s, copied, i - copied);
    std::size_t len = MARK_BYTES;
    if (code == LITERAL) {
      out.append(meaning(code, how, s.substr(i + MARK_BYTES)));
      // Skips the character behind the mark as well, 10 bytes in all, or fewer if the text ends
      // early.
      len += std::min(LITERAL_BYTES, s.size() - i - MARK_BYTES);
    } else {
      out.append(meaning(code, how, {}));
    }
    copied = i + len;
    i = copied < s.size() && code_at(s.substr(copied)) >= 0 ? copied : find(s, copied);
  }
  out.append(s, copied, NONE);
}

}  // namespace vorn_lib::markdown::marks
