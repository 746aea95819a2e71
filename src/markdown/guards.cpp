#include "markdown/guards.h"

#include <cstring>

#include "answer_limit.h"

namespace vorn_lib::markdown::guards {

namespace {

// Columns of a line that may be a delimiter row (only '|', '-', ':' and blanks, after any block
// quote markers or indentation, with a '|' and a '-'), or 0. Each column is one run of '-' and ':'.
std::size_t delimiter_row_columns(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '>')) ++i;
  std::size_t columns = 0;
  bool pipe = false;
  bool in_cell = false;
  for (; i < line.size(); ++i) {
    char c = line[i];
    if (c == '-' || c == ':') {
      if (!in_cell) ++columns;
      in_cell = true;
      continue;
    }
    in_cell = false;
    if (c == '|') pipe = true;
    else if (c != ' ' && c != '\t' && c != '\r') return 0;
  }
  return pipe ? columns : 0;
}

bool is_blank(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\r') return false;
  }
  return true;
}

}  // namespace

TableEstimate estimate_tables(std::string_view text) {
  TableEstimate est;
  std::size_t columns = 0;  // of the table that may be open, 0 when none
  std::size_t pos = 0;
  while (pos < text.size()) {
    const void* nl = std::memchr(text.data() + pos, '\n', text.size() - pos);
    std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // A quick reject: delimiter rows hold a '-' and a '|'. Rows of ':' alone count too (harmless:
    // the estimate only needs to be an upper bound).
    bool candidate = line.find('-') != std::string_view::npos && line.find('|') != std::string_view::npos;
    std::size_t cols = candidate ? delimiter_row_columns(line) : 0;
    if (cols) {
      // The header row above and this row count as rows too.
      columns = cols;
      est.cells += 2 * cols;
      if (cols > est.max_columns) est.max_columns = cols;
    } else if (columns && !is_blank(line)) {
      est.cells += columns;
    } else {
      columns = 0;
    }
  }
  return est;
}

bool tables_within_budget(std::string_view text) {
  TableEstimate est = estimate_tables(text);
  return est.max_columns <= MAX_TABLE_COLUMNS && est.cells <= TABLE_CELL_FLOOR + text.size() / 4;
}

std::size_t estimate_nodes(std::string_view text) {
  static constexpr struct Weights {
    unsigned char w[256];
    constexpr Weights() : w() {
      w[static_cast<unsigned char>('\n')] = 2;
      for (char c : {'[', ']', '*', '_', '~', '^', '`', '<', '!', '&', '\\', '"', '\'', '|', '$'}) {
        w[static_cast<unsigned char>(c)] = 1;
      }
    }
  } WEIGHTS;
  std::size_t nodes = 1;
  for (char c : text) nodes += WEIGHTS.w[static_cast<unsigned char>(c)];
  return nodes;
}

std::size_t estimate_answer_bytes(std::string_view text) {
  // A heading is a line starting with '#' after at most three spaces, or a line above a line of
  // only '=' or '-'; either way its text counts twice.
  auto heading_start = [](std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && i < 3 && line[i] == ' ') ++i;
    return i < line.size() && line[i] == '#';
  };
  auto underline = [](std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && i < 3 && line[i] == ' ') ++i;
    if (i == line.size() || (line[i] != '=' && line[i] != '-')) return false;
    const char mark = line[i];
    for (; i < line.size(); ++i)
      if (line[i] != mark && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') return false;
    return true;
  };
  std::size_t total = 0;
  std::size_t previous = 0;  // width of the line before, when it was not counted twice already
  std::size_t pos = 0;
  while (pos < text.size()) {
    const void* nl = std::memchr(text.data() + pos, '\n', text.size() - pos);
    const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
    const std::string_view line = text.substr(pos, end - pos);
    const std::size_t width = json_escaped_size(line) + (nl ? 2 : 0);
    total += width;
    if (heading_start(line)) {
      total += width;
      previous = 0;
    } else if (underline(line)) {
      total += previous;
      previous = 0;
    } else {
      previous = width;
    }
    pos = end + 1;
  }
  return total;
}

bool may_read_before_text(std::string_view text) {
  auto email_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '+' ||
           c == '-' || c == '_';
  };
  std::size_t pos = 0;
  while (true) {
    std::size_t at = text.find('@', pos);
    if (at == std::string_view::npos) return false;
    // Walk back over the run before this '@'; runs never cross an '@', so the walk is linear.
    std::size_t k = at;
    while (k > pos && email_char(text[k - 1])) --k;
    if (k > 0 && text[k - 1] == ':') return true;
    pos = at + 1;
  }
}

}  // namespace vorn_lib::markdown::guards
