#include "markdown/frontmatter.h"

#include <yaml.h>

#include <map>
#include <memory>
#include <string>

#include "markdown/unicode.h"

namespace vorn_lib::markdown::frontmatter {

namespace {

// Deeper nesting fails the block: the YAML scanner's work per token grows with the flow nesting,
// so a block of brackets would take quadratic time. No front matter nests beyond a few levels.
constexpr int MAX_YAML_DEPTH = 64;

// A scalar as written: its text and whether it was plain (unquoted, not a block scalar).
struct Scalar {
  std::string text;
  bool plain = false;
};

bool is_null(const Scalar& s) {
  return s.plain && (s.text.empty() || s.text == "~" || s.text == "null" || s.text == "Null" || s.text == "NULL");
}

// What an anchor stands for. Aliases are references: nothing is expanded while reading, and a
// sequence anchor only keeps the indices of its scalar elements.
struct Anchor {
  enum Kind { ScalarValue, ScalarList, Other } kind = Other;
  std::size_t scalar = 0;            // ScalarValue: index into scalars_
  std::shared_ptr<const std::vector<std::size_t>> items;  // ScalarList: indices into scalars_
};

class Reader {
 public:
  explicit Reader(std::string_view block) : budget_(2 * block.size() + 64 * 1024) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(block.data()), block.size());
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
  }
  ~Reader() {
    if (have_event_) yaml_event_delete(&event_);
    yaml_parser_delete(&parser_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  std::optional<ast::Frontmatter> read() {
    if (!next() || event_.type != YAML_STREAM_START_EVENT) return std::nullopt;
    if (!next()) return std::nullopt;
    if (event_.type == YAML_STREAM_END_EVENT) return ast::Frontmatter{};  // no document at all
    if (event_.type != YAML_DOCUMENT_START_EVENT) return std::nullopt;
    if (!next()) return std::nullopt;
    ast::Frontmatter fm;
    if (event_.type == YAML_SCALAR_EVENT) {
      Scalar s = scalar_of_event();
      if (!s.plain || !s.text.empty()) return std::nullopt;
    } else if (event_.type == YAML_MAPPING_START_EVENT) {
      if (!mapping(fm)) return std::nullopt;
    } else {
      return std::nullopt;
    }
    if (!next() || event_.type != YAML_DOCUMENT_END_EVENT) return std::nullopt;
    // One document only.
    if (!next() || event_.type != YAML_STREAM_END_EVENT) return std::nullopt;
    return fm;
  }

 private:
  bool next() {
    if (have_event_) yaml_event_delete(&event_);
    have_event_ = yaml_parser_parse(&parser_, &event_) != 0;
    return have_event_;
  }

  Scalar scalar_of_event() {
    Scalar s;
    s.text.assign(reinterpret_cast<const char*>(event_.data.scalar.value), event_.data.scalar.length);
    s.plain = event_.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
    return s;
  }

  std::string anchor_name(const yaml_char_t* a) { return a ? std::string(reinterpret_cast<const char*>(a)) : std::string(); }

  // Records the current scalar event (and its anchor); answers its index.
  std::size_t record_scalar() {
    scalars_.push_back(scalar_of_event());
    std::size_t ix = scalars_.size() - 1;
    if (event_.data.scalar.anchor) {
      Anchor a;
      a.kind = Anchor::ScalarValue;
      a.scalar = ix;
      anchors_[anchor_name(event_.data.scalar.anchor)] = std::move(a);
    }
    return ix;
  }

  const Anchor* alias_target() {
    auto it = anchors_.find(anchor_name(event_.data.alias.anchor));
    return it == anchors_.end() ? nullptr : &it->second;
  }

  // Consumes the node that starts at the current event (a collection is read to its end), keeping
  // the anchors it defines. For a sequence, `items` receives its elements when all are scalars.
  // Answers false on a reading error or too deep a nesting.
  bool node(int depth, Anchor* shape) {
    switch (event_.type) {
      case YAML_SCALAR_EVENT: {
        std::size_t ix = record_scalar();
        if (shape) {
          shape->kind = Anchor::ScalarValue;
          shape->scalar = ix;
        }
        return true;
      }
      case YAML_ALIAS_EVENT: {
        const Anchor* a = alias_target();
        if (!a) return false;
        if (shape) *shape = *a;
        return true;
      }
      case YAML_SEQUENCE_START_EVENT: {
        if (depth >= MAX_YAML_DEPTH) return false;
        std::string anchor = anchor_name(event_.data.sequence_start.anchor);
        Anchor seq;
        seq.kind = Anchor::ScalarList;
        auto items = std::make_shared<std::vector<std::size_t>>();
        while (true) {
          if (!next()) return false;
          if (event_.type == YAML_SEQUENCE_END_EVENT) break;
          Anchor item;
          if (!node(depth + 1, &item)) return false;
          if (item.kind == Anchor::ScalarValue) items->push_back(item.scalar);
          else seq.kind = Anchor::Other;
        }
        if (seq.kind == Anchor::ScalarList) seq.items = std::move(items);
        if (!anchor.empty()) anchors_[anchor] = seq;
        if (shape) *shape = std::move(seq);
        return true;
      }
      case YAML_MAPPING_START_EVENT: {
        if (depth >= MAX_YAML_DEPTH) return false;
        std::string anchor = anchor_name(event_.data.mapping_start.anchor);
        while (true) {
          if (!next()) return false;
          if (event_.type == YAML_MAPPING_END_EVENT) break;
          if (!node(depth + 1, nullptr)) return false;  // key
          if (!next() || !node(depth + 1, nullptr)) return false;  // value
        }
        Anchor other;
        if (!anchor.empty()) anchors_[anchor] = other;
        if (shape) *shape = std::move(other);
        return true;
      }
      default: return false;
    }
  }

  bool take(std::string& out, const Scalar& s) {
    if (s.text.size() > budget_) return false;
    budget_ -= s.text.size();
    out = s.text;
    return true;
  }

  bool mapping(ast::Frontmatter& fm) {
    bool seen[5] = {false, false, false, false, false};
    while (true) {
      if (!next()) return false;
      if (event_.type == YAML_MAPPING_END_EVENT) return true;
      // The key: a scalar, or an alias of one.
      Anchor key;
      if (!node(1, &key) || key.kind != Anchor::ScalarValue) return false;
      const std::string& name = scalars_[key.scalar].text;
      int field = name == "title" ? 0 : name == "description" ? 1 : name == "author" ? 2 : name == "date" ? 3
                  : name == "tags" ? 4 : -1;
      if (!next()) return false;
      Anchor value;
      if (!node(1, &value)) return false;
      if (field < 0) continue;
      if (seen[field]) return false;
      seen[field] = true;
      if (field < 4) {
        if (value.kind != Anchor::ScalarValue) return false;
        const Scalar& s = scalars_[value.scalar];
        if (is_null(s)) continue;
        std::optional<std::string>* slot[4] = {&fm.title, &fm.description, &fm.author, &fm.date};
        std::string text;
        if (!take(text, s)) return false;
        *slot[field] = std::move(text);
      } else {
        if (value.kind == Anchor::ScalarValue) {
          if (is_null(scalars_[value.scalar])) continue;
          return false;
        }
        if (value.kind != Anchor::ScalarList) return false;
        std::vector<std::string> tags;
        tags.reserve(value.items->size());
        for (std::size_t ix : *value.items) {
          std::string text;
          if (!take(text, scalars_[ix])) return false;
          tags.push_back(std::move(text));
        }
        fm.tags = std::move(tags);
      }
    }
  }

  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool have_event_ = false;
  std::vector<Scalar> scalars_;
  std::map<std::string, Anchor> anchors_;
  // Bytes the record may hold: aliases repeat text without repeating it in the block, so a small
  // block could otherwise ask for an enormous list of tags.
  std::size_t budget_;
};

}  // namespace

std::optional<ast::Frontmatter> read_frontmatter_block(std::string_view block) { return Reader(block).read(); }

std::pair<std::optional<ast::Frontmatter>, std::string_view> extract_frontmatter(std::string_view text) {
  std::string_view t = unicode::trim_start(text);
  if (t.size() < 3 || t.substr(0, 3) != "---") return {std::nullopt, t};
  std::string_view a = t.substr(3);
  std::size_t close = a.find("\n---");
  if (close == std::string_view::npos) return {std::nullopt, t};
  std::string_view block = unicode::trim(a.substr(0, close));
  std::string_view rest = unicode::trim_start(a.substr(close + 4));
  if (auto fm = read_frontmatter_block(block)) return {std::move(fm), rest};
  return {std::nullopt, t};
}

}  // namespace vorn_lib::markdown::frontmatter
