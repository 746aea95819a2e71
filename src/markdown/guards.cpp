#include "markdown/guards.h"

#include <algorithm>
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

std::vector<TableShape> table_shapes(std::string_view text) {
  std::vector<TableShape> shapes;
  std::size_t columns = 0;  // of the table that may be open, 0 when none
  std::size_t pos = 0;
  while (pos < text.size()) {
    const void* nl = std::memchr(text.data() + pos, '\n', text.size() - pos);
    std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
    std::string_view line = text.substr(pos, end - pos);
    // A quick reject: delimiter rows hold a '-' and a '|'. Rows of ':' alone count too (harmless:
    // the estimate only needs to be an upper bound).
    bool candidate = line.find('-') != std::string_view::npos && line.find('|') != std::string_view::npos;
    std::size_t cols = candidate ? delimiter_row_columns(line) : 0;
    if (cols) {
      // The header row above and this row count as rows too.
      columns = cols;
      shapes.push_back(TableShape{pos, cols, 2 * cols});
    } else if (columns && !is_blank(line)) {
      shapes.back().cells += columns;
    } else {
      columns = 0;
    }
    pos = end + 1;
  }
  return shapes;
}

TableEstimate estimate_tables(std::string_view text) {
  TableEstimate est;
  for (const TableShape& t : table_shapes(text)) {
    est.cells += t.cells;
    est.max_columns = std::max(est.max_columns, t.columns);
  }
  return est;
}

std::vector<std::size_t> tables_to_hide(std::string_view text) {
  std::vector<TableShape> shapes = table_shapes(text);
  std::vector<std::size_t> out;
  if (shapes.empty()) return out;
  const std::size_t budget = TABLE_CELL_FLOOR + text.size() / 4;
  std::size_t total = 0;
  std::vector<const TableShape*> kept;
  for (const TableShape& t : shapes) {
    if (t.columns > MAX_TABLE_COLUMNS) {
      out.push_back(t.row);
    } else {
      total += t.cells;
      kept.push_back(&t);
    }
  }
  if (total > budget) {
    std::sort(kept.begin(), kept.end(), [](const TableShape* a, const TableShape* b) { return a->cells > b->cells; });
    for (const TableShape* t : kept) {
      if (total <= budget) break;
      total -= t->cells;
      out.push_back(t->row);
    }
  }
  for (std::size_t& row : out) row = text.find('-', row);  // every delimiter row holds one
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

// Character classes of the flanking rules, on bytes: the start and end of the text count as white
// space, and every byte of a multi-byte character as a letter (an upper estimate either way).
enum Class { SPACE, PUNCT, OTHER };

constexpr struct Classes {
  Class of[256];
  constexpr Classes() : of() {
    for (int c = 0; c < 256; ++c) {
      bool punct = (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
      of[c] = punct ? PUNCT : OTHER;
    }
    for (char c : {' ', '\t', '\n', '\r', '\v', '\f'}) of[static_cast<unsigned char>(c)] = SPACE;
  }
} CLASSES;

Class class_of(std::string_view t, std::size_t i) {
  return i >= t.size() ? SPACE : CLASSES.of[static_cast<unsigned char>(t[i])];
}

struct Flanks {
  bool left;
  bool right;
};

// `before` and `after` are the positions of the characters around a delimiter run.
Flanks flanks(std::string_view t, std::size_t before, bool at_start, std::size_t after) {
  Class b = at_start ? SPACE : class_of(t, before);
  Class a = class_of(t, after);
  return Flanks{a != SPACE && (a != PUNCT || b != OTHER), b != SPACE && (b != PUNCT || a != OTHER)};
}

// Steps of the backward walks for one delimiter character in one stretch: every closer that comes
// after an opener walks back over the closers kept since the newest opener.
struct Walks {
  bool opener = false;
  std::uint64_t kept = 0;
  std::uint64_t steps = 0;
  void closer() {
    if (!opener) return;
    steps += kept;
    ++kept;
  }
  void open() {
    opener = true;
    kept = 0;
  }
};

struct Hazard {
  std::size_t begin;
  std::size_t end;
  char c;
  std::uint64_t steps;
};

bool is_host_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-' || c >= 0x80;
}

// The characters of an e-mail address as the autolink pass reads them, "@" included: at every "@"
// it reads on to the end of such a run.
bool is_email_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '+' ||
         c == '-' || c == '_' || c == '@';
}

bool starts_www(std::string_view t, std::size_t i) {
  if (t.compare(i, 4, "www.") != 0) return false;
  if (i == 0) return true;
  char b = t[i - 1];
  return class_of(t, i - 1) == SPACE || b == '*' || b == '_' || b == '~' || b == '(';
}

// The first position from `i` whose byte is marked in `interesting` (or `n`). A plain loop over
// locals, kept apart so that nothing of the caller's state is written back on every byte.
std::size_t skip_plain(const char* d, std::size_t i, std::size_t n, const bool* interesting) {
  while (i < n && !interesting[static_cast<unsigned char>(d[i])]) ++i;
  return i;
}

}  // namespace

std::vector<std::size_t> hostile_delimiters(std::string_view text) {
  static constexpr struct Interesting {
    bool b[256];
    constexpr Interesting() : b() {
      for (char c : {'"', '\'', '~', 'w', '@', '\n'}) b[static_cast<unsigned char>(c)] = true;
    }
  } INTERESTING;

  std::vector<Hazard> hazards;
  std::uint64_t total = 0;
  const std::size_t n = text.size();
  std::size_t stretch = 0;  // start of the current stretch
  Walks walks[3];           // '"', '\'', '~'
  const char chars[3] = {'"', '\'', '~'};
  std::size_t host_begin = 0, host_end = 0;  // the run of host characters last scanned
  std::uint64_t host_steps = 0;
  std::size_t word_begin = 0, word_end = 0;  // the run of e-mail characters around the last "@"
  std::uint64_t word_ats = 0;

  auto end_host_run = [&] {
    if (host_steps) {
      hazards.push_back(Hazard{host_begin, host_end, 'w', host_steps});
      total += host_steps;
    }
    host_steps = 0;
  };
  auto end_word = [&] {
    // Every "@" reads to the end of its run: half the run on average.
    std::uint64_t steps = word_ats * (word_end - word_begin) / 2;
    if (word_ats > 1 && steps) {
      hazards.push_back(Hazard{word_begin, word_end, '@', steps});
      total += steps;
    }
    word_ats = 0;
  };
  auto end_stretch = [&](std::size_t end) {
    for (int k = 0; k < 3; ++k) {
      if (walks[k].steps) {
        hazards.push_back(Hazard{stretch, end, chars[k], walks[k].steps});
        total += walks[k].steps;
      }
      walks[k] = Walks{};
    }
    stretch = end;
  };

  for (std::size_t i = 0; i < n; ++i) {
    i = skip_plain(text.data(), i, n, INTERESTING.b);
    if (i >= n) break;
    auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\n': {
        // A blank line ends the stretch.
        std::size_t j = i + 1;
        while (j < n && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r')) ++j;
        if (j >= n || text[j] == '\n') end_stretch(j);
        break;
      }
      case '"':
      case '\'': {
        Flanks f = flanks(text, i - 1, i == 0, i + 1);
        char before = i == 0 ? '\n' : text[i - 1];
        Walks& w = walks[c == '"' ? 0 : 1];
        if (f.right) w.closer();
        if (f.left && !f.right && before != ']' && before != ')') w.open();
        break;
      }
      case '~': {
        std::size_t j = i;
        while (j < n && text[j] == '~') ++j;
        if (j - i <= 2) {
          Flanks f = flanks(text, i - 1, i == 0, j);
          if (f.right) walks[2].closer();
          if (f.left) walks[2].open();
        }
        i = j - 1;
        break;
      }
      case '@': {
        if (i >= word_end) {
          end_word();
          word_begin = i;
          while (word_begin > 0 && is_email_byte(static_cast<unsigned char>(text[word_begin - 1]))) --word_begin;
          word_end = i;
          while (word_end < n && is_email_byte(static_cast<unsigned char>(text[word_end]))) ++word_end;
        }
        ++word_ats;
        break;
      }
      case 'w': {
        if (!starts_www(text, i)) break;
        if (i >= host_end) {
          end_host_run();
          host_begin = i;
          host_end = i;
          while (host_end < n && is_host_byte(static_cast<unsigned char>(text[host_end]))) ++host_end;
        }
        host_steps += host_end - i;
        break;
      }
      default: break;
    }
  }
  end_host_run();
  end_word();
  end_stretch(n);

  std::vector<std::size_t> out;
  if (total <= MAX_DELIMITER_STEPS) return out;
  std::sort(hazards.begin(), hazards.end(), [](const Hazard& a, const Hazard& b) { return a.steps > b.steps; });
  for (const Hazard& h : hazards) {
    if (total <= MAX_DELIMITER_STEPS) break;
    total -= h.steps;
    for (std::size_t i = h.begin; i < h.end; ++i) {
      if (text[i] != h.c) continue;
      if (h.c == 'w' && !starts_www(text, i)) continue;
      if (h.c == '~') {
        // Only runs that can be strikethrough delimiters: a fence of three stays a fence.
        std::size_t j = i;
        while (j < h.end && text[j] == '~') ++j;
        if (j - i <= 2) {
          for (std::size_t k = i; k < j; ++k) out.push_back(k);
        }
        i = j - 1;
        continue;
      }
      out.push_back(i);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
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
