#pragma once
// Checks of the text before it reaches the CommonMark parser, against shapes that this build of
// the parser cannot bear.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vorn_lib::markdown::guards {

// The table extension gives every body row as many cells as the header has, whatever the row
// holds: a wide header over many short lines turns 64 KiB of text into millions of cells (several
// GiB). And the cost grows faster than the width: 20 rows of 1000 columns take 0.2 s, of 8000
// columns 10 s; a cell of a 1000-column table costs twice one of a 100-column table. Tables wider
// than this, and the largest tables while all of them together would make more cells than the
// budget, are read as text; the others stay tables.
inline constexpr std::size_t MAX_TABLE_COLUMNS = 500;
// Cells allowed: a fixed floor plus one per four bytes of text, which every table written by hand
// stays below (a cell needs a separator and some text).
inline constexpr std::size_t TABLE_CELL_FLOOR = 200000;

// One line that looks like a table's delimiter row, with an upper estimate of the cells the table
// extension would make of its table: its columns times the header above, itself and the lines that
// follow up to the next blank line.
struct TableShape {
  std::size_t row = 0;  // byte offset of the delimiter row
  std::size_t columns = 0;
  std::size_t cells = 0;
};
std::vector<TableShape> table_shapes(std::string_view text);

// All tables together: the cells, and the widest delimiter row.
struct TableEstimate {
  std::size_t cells = 0;
  std::size_t max_columns = 0;
};
TableEstimate estimate_tables(std::string_view text);

// For every table to be read as text, the byte position of one '-' of its delimiter row (hidden
// from the parser, the row is no delimiter row). Ascending.
std::vector<std::size_t> tables_to_hide(std::string_view text);

// The parser's delimiter handling walks back over the delimiters it keeps, and this build keeps
// some that it should drop: a smart quote after a matched pair ('"' followed by "a\"" repeated:
// 80 KB take 5 s, 1 MB over a minute), a tilde that meets an opener of another length ("~~a " then
// "a~ " repeated), and the extended autolinks scan the rest of a run of host characters at every
// "www." in it ("www.a_b_" repeated: 160 KB take 10 s), and the e-mail autolinks scan the run of
// characters around every "@" ("a.a@" repeated: 1.2 MB take 10 s). The estimate counts those steps
// per stretch of text between blank lines (a paragraph or more), or per run; about 6 ns each.
inline constexpr std::uint64_t MAX_DELIMITER_STEPS = 20'000'000;

// Byte positions (ascending) of the characters to hide from the parser so that the estimated steps
// stay within the budget: every quote, tilde, "www." ('w') or "@" of the costliest stretches. Hidden
// characters read as plain characters (a straight quote, a tilde, a "w" or "@" that starts no link).
std::vector<std::size_t> hostile_delimiters(std::string_view text);

// The parser's tree and ours take up to about 500 bytes per node, and short pieces of text make a
// node each: a text of one-letter lines needs over 200 times its size. Texts whose estimated node
// count exceeds this (about 4 GiB at the worst shape, 2 GiB for ordinary prose, which makes one
// node per 10 to 20 bytes: some 100 MB of it) are refused rather than exhausting the memory.
inline constexpr std::size_t MAX_ESTIMATED_NODES = 8'000'000;

// Upper estimate of the nodes the text makes: two per line (text and break) and one per character
// that can start or end an inline piece.
std::size_t estimate_nodes(std::string_view text);

// The JSON answer writes a control character as six bytes ("\u0001"), a quote, a backslash and
// the common controls as two, and a heading's text twice (in the tree and in the table of
// contents): 180 MiB of control characters become over 2 GB of JSON, more than the page can be
// handed. Upper estimate of the bytes the text itself takes in the answer (the nodes' own keys
// come on top), so that such texts are refused before they are parsed.
std::size_t estimate_answer_bytes(std::string_view text);

// The autolink pass of this parser build reads before the start of a text node that begins with
// ':' followed by e-mail characters (letters, digits, ".+-_") and an '@' (":@", ":a.b@c"). Answers
// whether `text` holds such a sequence anywhere, so the parser can be given padded memory.
bool may_read_before_text(std::string_view text);

}  // namespace vorn_lib::markdown::guards
