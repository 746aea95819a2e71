#pragma once
// Marks: characters that the CommonMark parser's own inline syntax must not see, replaced in the
// text it is given and turned back into what was written wherever the parser hands text out.
//
// The parser resolves a backslash before any inline extension is asked, so "\(" and "\[" could not
// reach the math extension; and a few delimiter shapes make it quadratic. Each such character (or
// backslash pair) becomes one mark: "{", a character of the supplementary private use area (U+F0000
// plus the mark's code) and "}", which the math extension (math.h) turns into text or math. The
// braces make a mark read as punctuation to the delimiter rules around it, as the backslash pair or
// the quote it stands for would. Code spans, code blocks, HTML and the other literals the parser
// keeps raw get the marks back as written.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_lib::markdown::marks {

enum Code : unsigned char {
  OPEN_PAREN = 0,     // "\("
  CLOSE_PAREN = 1,    // "\)"
  OPEN_BRACKET = 2,   // "\["
  CLOSE_BRACKET = 3,  // "\]"
  HIDDEN = 4,         // 4 + k: the k-th of HIDDEN_CHARS, kept from the parser's delimiter rules
  CARET = 10,         // "\^": the library takes an escaped caret after "[" for a footnote reference
  EMPTY = 11,         // nothing, put between "[" and "&": nor may an entity caret start a reference
  LITERAL = 15,       // followed by the four bytes of a character of the marks' own range
};

// Characters that can be hidden (see guards::hostile_delimiters and guards::tables_to_hide).
inline constexpr std::string_view HIDDEN_CHARS = "\"'~w-@";

inline constexpr std::size_t MARK_BYTES = 6;
inline constexpr std::size_t LITERAL_BYTES = 4;  // the character after a LITERAL mark
inline constexpr char OPEN = '{';                // first byte of every mark
inline constexpr unsigned char INNER = 0xF3;     // first byte of its private use character

// The code of the mark at the start of `s`, or -1 when `s` does not start with one.
inline int code_at(std::string_view s) {
  if (s.size() < MARK_BYTES || s[0] != OPEN || static_cast<unsigned char>(s[1]) != INNER ||
      static_cast<unsigned char>(s[2]) != 0xB0 || static_cast<unsigned char>(s[3]) != 0x80 ||
      (static_cast<unsigned char>(s[4]) & 0xF0) != 0x80 || s[5] != '}') {
    return -1;
  }
  return static_cast<unsigned char>(s[4]) & 0x0F;
}

// The first mark at or after `from` (its "{"), or npos.
std::size_t find(std::string_view s, std::size_t from);

// Whether `s` holds a mark, or a character of the marks' range (U+F0000 to U+F003F).
bool contains(std::string_view s);

// The text for the parser: `body` with the backslash delimiters, "\^", the characters at `hidden`
// (byte positions in `body`, ascending, each one of HIDDEN_CHARS) and any character of the marks'
// own range replaced by marks, and an empty mark after every "[" that an "&" follows. Empty and `marked` false when nothing needed a mark: then the parser
// reads `body` itself.
std::string prepare(std::string_view body, const std::vector<std::size_t>& hidden, bool& marked);

// What a mark stands for. As written: the backslash pair, the hidden character, the literal
// character (code, HTML, autolinks, labels). Escaped: what the parser would have made of it in
// text, link destinations and titles (the pair without its backslash).
enum class Meaning { AS_WRITTEN, ESCAPED };

// The text a mark with `code` stands for; `literal` holds the bytes after a LITERAL mark.
std::string_view meaning(int code, Meaning how, std::string_view literal);

// Appends `s` to `out` with every mark replaced by what it stands for.
void restore(std::string_view s, Meaning how, std::string& out);

}  // namespace vorn_lib::markdown::marks
