#pragma once
// Checks of the text before it reaches the CommonMark parser, against shapes that this build of
// the parser cannot bear.
#include <cstddef>
#include <string_view>

namespace vorn_lib::markdown::guards {

// The table extension gives every body row as many cells as the header has, whatever the row
// holds: a wide header over many short lines turns 64 KiB of text into millions of cells (several
// GiB). And the cost grows faster than the width: 20 rows of 1000 columns take 0.2 s, of 8000
// columns 10 s; a cell of a 1000-column table costs twice one of a 100-column table. Above these
// limits the text is parsed without the table extension, so its tables read as plain paragraphs.
inline constexpr std::size_t MAX_TABLE_COLUMNS = 500;
// Cells allowed: a fixed floor plus one per four bytes of text, which every table written by hand
// stays below (a cell needs a separator and some text).
inline constexpr std::size_t TABLE_CELL_FLOOR = 200000;

// Upper estimate of the cells the table extension would make of `text`, and the widest delimiter
// row. Counts every line that looks like a table's delimiter row (its columns), times the lines
// around it: the header above, itself and the lines that follow up to the next blank line.
struct TableEstimate {
  std::size_t cells = 0;
  std::size_t max_columns = 0;
};
TableEstimate estimate_tables(std::string_view text);

bool tables_within_budget(std::string_view text);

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
